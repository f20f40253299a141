"""The reference side of bench/save/run.sh: for each case save_bench.exe
timed (its "ours" lines), writes the same raw samples with OpenCV's imwrite
or, for the TIFF compressions and predictors the editor's dialog chooses and
OpenCV does not, with Debian's libtiff itself (through ctypes, strip by
strip, as a small program against the library would), best of the given
runs, and prints one line a case:

    save <format> <compression> <bits> ours <s> reference <s> ratio <r> size-ratio <r>

ratio is ours over the reference's time, size-ratio ours over its file size.
Our save puts the file on the disk before it replaces the old one; the
reference leaves its data to the system's write-back. So a second line a
case gives the reference's time when it, too, waits for the disk (its write,
then fsync of the file), best of the same runs:

    flushed <format> <compression> <bits> reference <s> ratio <r>
The editor's file is then read back by OpenCV and compared with the samples
saved; a difference beyond what the coding loses is reported on a line
"check ...".

PNG cases (the smooth picture, "deflate", and the pictures "photo",
"gradient" and "sawtooth") also give the sizes of libpng's default writing:
ImageMagick's (as 24 or 48-bit RGB, the program in HELIO_CONVERT) and, for
8-bit samples, PIL's (its own filters, zlib's default level), beside
OpenCV's and ours, our file also read back by ImageMagick:

    png-size <picture> <bits> ours <bytes> libpng <bytes> pil <bytes> opencv <bytes> ratio <r>

ratio is ours over the smaller of libpng's and PIL's.

    reference.py FOLDER OURS_LINES RUNS
"""

import ctypes
import os
import subprocess
import sys
import time

import numpy as np

os.environ.setdefault("OPENCV_IO_ENABLE_OPENEXR", "1")
import cv2  # noqa: E402

folder, ours_file, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])

EXR = {"none": cv2.IMWRITE_EXR_COMPRESSION_NO, "rle": cv2.IMWRITE_EXR_COMPRESSION_RLE,
       "zips": cv2.IMWRITE_EXR_COMPRESSION_ZIPS, "zip": cv2.IMWRITE_EXR_COMPRESSION_ZIP,
       "piz": cv2.IMWRITE_EXR_COMPRESSION_PIZ, "pxr24": cv2.IMWRITE_EXR_COMPRESSION_PXR24,
       "b44": cv2.IMWRITE_EXR_COMPRESSION_B44, "b44a": cv2.IMWRITE_EXR_COMPRESSION_B44A}
JPEG_QUALITY = 90

tiff = ctypes.CDLL("libtiff.so.6")
tiff.TIFFOpen.restype = ctypes.c_void_p
tiff.TIFFOpen.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
tiff.TIFFWriteEncodedStrip.argtypes = [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_void_p, ctypes.c_ssize_t]
tiff.TIFFWriteEncodedStrip.restype = ctypes.c_ssize_t
tiff.TIFFClose.argtypes = [ctypes.c_void_p]
tiff.TIFFDefaultStripSize.argtypes = [ctypes.c_void_p, ctypes.c_uint32]
tiff.TIFFDefaultStripSize.restype = ctypes.c_uint32


def shown(value):
    # Hundredths of a millisecond for the small saves, thousandths of a
    # second for the rest.
    return f"{value:.4f}" if value < 0.1 else f"{value:.3f}"


def libtiff_write(path, image, compression):
    """A strip TIFF as the editor's dialog asks for it: ZIP in strips of 64
    rows with the horizontal (integers) or floating-point predictor,
    PackBits, or LogLuv of float samples."""
    height, width, channels = image.shape
    bits = image.dtype.itemsize * 8
    floating = image.dtype == np.float32
    t = tiff.TIFFOpen(path.encode(), b"w")
    if not t:
        raise RuntimeError("libtiff can't open " + path)

    def field(tag, value):
        tiff.TIFFSetField(ctypes.c_void_p(t), ctypes.c_uint32(tag), ctypes.c_int(value))

    field(256, width)
    field(257, height)
    field(277, channels)
    field(284, 1)  # contiguous
    if compression == "logluv":
        field(259, 34676)
        field(262, 32845)
        field(65560, 0)  # float samples in
        field(258, 32)
        field(339, 3)
    else:
        field(258, bits)
        field(339, 3 if floating else 1)
        field(262, 2)
        field(259, {"zip": 32946, "packbits": 32773, "none": 1}[compression])
        if compression == "zip":
            field(317, 3 if floating else 2)
    rows = 64 if compression == "zip" else max(1, tiff.TIFFDefaultStripSize(ctypes.c_void_p(t), 0))
    field(278, rows)
    data = np.ascontiguousarray(image)
    row_bytes = width * channels * image.dtype.itemsize
    base = data.ctypes.data
    for strip, y in enumerate(range(0, height, rows)):
        n = min(rows, height - y)
        if tiff.TIFFWriteEncodedStrip(ctypes.c_void_p(t), strip, ctypes.c_void_p(base + y * row_bytes),
                                      n * row_bytes) < 0:
            raise RuntimeError("libtiff can't write " + path)
    tiff.TIFFClose(ctypes.c_void_p(t))


def reference_write(fmt, compression, bits, image, path):
    if fmt == "exr":
        return cv2.imwrite(path, image, [cv2.IMWRITE_EXR_TYPE,
                                         cv2.IMWRITE_EXR_TYPE_HALF if bits == 16 else cv2.IMWRITE_EXR_TYPE_FLOAT,
                                         cv2.IMWRITE_EXR_COMPRESSION, EXR[compression]])
    if fmt == "tif" and compression == "none":
        return cv2.imwrite(path, image, [cv2.IMWRITE_TIFF_COMPRESSION, 1])
    if fmt == "tif":
        libtiff_write(path, image, compression)
        return True
    if fmt == "jpg":
        return cv2.imwrite(path, image, [cv2.IMWRITE_JPEG_QUALITY, JPEG_QUALITY])
    return cv2.imwrite(path, image)


def reference_name(fmt, compression):
    return "libtiff" if fmt == "tif" and compression != "none" else "OpenCV"


def check(fmt, compression, bits, image, path):
    """Reads the editor's file back; None when it holds the samples as its
    coding keeps them, else a text."""
    back = cv2.imread(path, cv2.IMREAD_UNCHANGED)
    if back is None:
        return "OpenCV can't read it"
    if fmt == "tif" and compression == "logluv":
        return None  # OpenCV reads LogLuv as 8-bit colour; its coding is checked by the TIFF tests
    back = back[..., ::-1] if back.ndim == 3 else back
    if back.shape != image.shape:
        return f"shape {back.shape} instead of {image.shape}"
    expected = image
    if fmt == "exr" and bits == 16:
        expected = image.astype(np.float16).astype(np.float32)
    lossy = fmt in ("jpg", "hdr") or (fmt == "exr" and compression in ("pxr24", "b44", "b44a"))
    if not lossy:
        if back.dtype != expected.dtype or not np.array_equal(back, expected):
            diff = np.abs(back.astype(np.float64) - expected.astype(np.float64)).max()
            return f"samples differ (max difference {diff:g}, {back.dtype})"
        return None
    scale = float(np.abs(expected).max()) or 1.0
    diff = np.abs(back.astype(np.float64) - expected.astype(np.float64))
    # Mean and largest difference allowed, in parts of the largest sample:
    # RGBE keeps 8 bits under the pixel's largest channel.
    mean_limit, max_limit = {"jpg": (0.02, 0.5), "hdr": (0.005, 0.01)}.get(fmt, (0.002, 0.05))
    if float(diff.mean()) / scale > mean_limit or float(diff.max()) / scale > max_limit:
        return f"samples differ (mean {diff.mean():g}, max {diff.max():g})"
    return None


def raw_name(mp, fmt, compression, bits):
    """The raw samples of a case: the smooth picture's, or for PNG another
    picture's."""
    if fmt == "png" and compression != "deflate":
        return f"{compression}-{mp}-{bits}.raw"
    return f"samples-{mp}-{bits}.raw"


def png_sizes(compression, bits, image, ours_path, size, opencv_size):
    """libpng's default writing (ImageMagick, PIL) beside ours and OpenCV's;
    our file read back by ImageMagick too."""
    height, width, _ = image.shape
    raw = os.path.join(folder, "png-reference.raw")
    image.astype("<u2" if bits == 16 else np.uint8).tofile(raw)
    convert = os.environ.get("HELIO_CONVERT", "convert")
    made = os.path.join(folder, "png-reference.png")
    subprocess.run([convert, "-size", f"{width}x{height}", "-depth", str(bits), "-endian", "LSB", f"rgb:{raw}",
                    f"PNG{bits * 3}:{made}"], check=True)
    libpng = os.path.getsize(made)
    pil = None
    if bits == 8:
        from PIL import Image
        Image.fromarray(image).save(made)
        pil = os.path.getsize(made)
    back = subprocess.run([convert, ours_path, "-depth", str(bits), "-endian", "LSB", "rgb:-"], check=True,
                          capture_output=True).stdout
    if back != image.astype("<u2" if bits == 16 else np.uint8).tobytes():
        print(f"check png {compression} {bits}: ImageMagick reads other samples", flush=True)
    os.remove(raw)
    os.remove(made)
    best = min(libpng, pil) if pil else libpng
    print(f"png-size {compression} {bits} ours {size} libpng {libpng} pil {pil if pil else '-'} "
          f"opencv {opencv_size} ratio {size / best:.3f}", flush=True)


samples = {}
cases = []
with open(ours_file) as lines:
    for line in lines:
        parts = line.split()
        if parts[:1] == ["samples"]:
            mp, bits, width, height = parts[1], int(parts[2]), int(parts[3]), int(parts[4])
            samples[(mp, bits)] = (width, height)
        elif parts[:1] == ["picture"]:
            samples.setdefault((parts[1], int(parts[3])), (int(parts[4]), int(parts[5])))
        elif parts[:1] == ["ours"]:
            cases.append(parts[1:7])

print(f"reference: OpenCV imwrite (JPEG quality {JPEG_QUALITY}); TIFF zip, packbits and logluv: libtiff")
current = None
loaded = {}
for mp, fmt, compression, bits, seconds, size in cases:
    bits = int(bits)
    source_bits = 32 if fmt == "exr" else bits
    if current != mp:
        width, height = samples[(mp, 8)] if (mp, 8) in samples else next(v for k, v in samples.items() if k[0] == mp)
        print(f"== {mp} MP ({width} x {height})")
        current = mp
    name = raw_name(mp, fmt, compression, source_bits)
    if name not in loaded:
        loaded.clear()
        width, height = samples[(mp, source_bits)]
        dtype = {8: np.uint8, 16: np.uint16, 32: np.float32}[source_bits]
        loaded[name] = np.fromfile(os.path.join(folder, name), dtype=dtype).reshape(height, width, 3)
    image = loaded[name]
    ours = float(seconds)
    path = os.path.join(folder, f"reference-{compression}-{bits}.{fmt}")
    best = None
    for _ in range(runs):
        start = time.perf_counter()
        ok = reference_write(fmt, compression, bits, image, path)
        elapsed = time.perf_counter() - start
        if not ok:
            best = None
            break
        best = elapsed if best is None else min(best, elapsed)
    ours_path = os.path.join(folder, f"ours-{compression}-{bits}.{fmt}")
    if ours < 0:
        print(f"save {fmt} {compression} {bits} ours failed")
        continue
    if best is None:
        print(f"save {fmt} {compression} {bits} ours {shown(ours)} reference failed ({reference_name(fmt, compression)})")
        continue
    size_ratio = int(size) / max(1, os.path.getsize(path))
    print(f"save {fmt} {compression} {bits} ours {shown(ours)} reference {shown(best)} ratio {ours / best:.2f} "
          f"size-ratio {size_ratio:.3f}", flush=True)
    flushed = None
    for _ in range(runs):
        start = time.perf_counter()
        reference_write(fmt, compression, bits, image, path)
        descriptor = os.open(path, os.O_RDONLY)
        os.fsync(descriptor)
        os.close(descriptor)
        elapsed = time.perf_counter() - start
        flushed = elapsed if flushed is None else min(flushed, elapsed)
    print(f"flushed {fmt} {compression} {bits} reference {shown(flushed)} ratio {ours / flushed:.2f}", flush=True)
    problem = check(fmt, compression, bits, image, ours_path)
    if problem:
        print(f"check {fmt} {compression} {bits}: {problem}", flush=True)
    if fmt == "png":
        png_sizes(compression, bits, image, ours_path, int(size), os.path.getsize(path))
    os.remove(path)
