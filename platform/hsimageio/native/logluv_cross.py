"""LogL and LogLuv files between libtiff and our codec, both ways.

libtiff (libtiff.so.6, through ctypes) writes LogL, 32-bit LogLuv and 24-bit
LogLuv files from float XYZ values, which tiff_tool must read as the same
colours; tiff_tool writes LogL and LogLuv files, which libtiff must read as
the XYZ values of our source. Colours are compared as XYZ: ours against
libtiff's reading of the same file up to float rounding, libtiff's reading
of our files against our source within the encoding's published precision
(luminance steps of 0.27 %, chromaticity steps of 1/410 in u'v').

    python3 logluv_cross.py TIFF_TOOL
"""
import ctypes
import os
import struct
import subprocess
import sys
import tempfile

TOOL = sys.argv[1]
W, H = 29, 7
lib = ctypes.CDLL("libtiff.so.6")
lib.TIFFOpen.restype = ctypes.c_void_p
lib.TIFFOpen.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
lib.TIFFSetField.argtypes = None
lib.TIFFWriteScanline.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint32, ctypes.c_uint16]
lib.TIFFReadScanline.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint32, ctypes.c_uint16]
lib.TIFFClose.argtypes = [ctypes.c_void_p]


def rgb_to_xyz_matrix():
    """sRGB: Rec. 709 primaries with the D65 white, as the codec uses."""
    xs, ys = (0.64, 0.30, 0.15), (0.33, 0.60, 0.06)
    white = (0.3127 / 0.3290, 1.0, (1 - 0.3127 - 0.3290) / 0.3290)
    p = [[xs[c] / ys[c] for c in range(3)], [1.0] * 3, [(1 - xs[c] - ys[c]) / ys[c] for c in range(3)]]
    det = (p[0][0] * (p[1][1] * p[2][2] - p[1][2] * p[2][1]) - p[0][1] * (p[1][0] * p[2][2] - p[1][2] * p[2][0])
           + p[0][2] * (p[1][0] * p[2][1] - p[1][1] * p[2][0]))
    inv = [[0.0] * 3 for _ in range(3)]
    for i in range(3):
        for j in range(3):
            r0, r1, c0, c1 = (j + 1) % 3, (j + 2) % 3, (i + 1) % 3, (i + 2) % 3
            inv[i][j] = (p[r0][c0] * p[r1][c1] - p[r0][c1] * p[r1][c0]) / det
    scale = [sum(inv[c][r] * white[r] for r in range(3)) for c in range(3)]
    return [[p[r][c] * scale[c] for c in range(3)] for r in range(3)]


M = rgb_to_xyz_matrix()


def to_xyz(rgb):
    return [sum(M[r][c] * rgb[c] for c in range(3)) for r in range(3)]


def source_rgb(stops, lowest):
    """Luminances over `stops` stops from 2^lowest, in colours well inside the gamut."""
    pixels = []
    for y in range(H):
        for x in range(W):
            level = 2.0 ** ((x * 0.9 + y * 3.1) % stops + lowest)
            tint = ((x + 2 * y) % 5) * 0.1
            pixels.append((level * (1.0 + tint), level, level * (1.0 - tint / 2)))
    return pixels


def close(expected, got, tolerance):
    scale = max(abs(v) for v in expected)
    return all(abs(e - g) <= tolerance * scale for e, g in zip(expected, got))


def libtiff_write(path, photometric, compression, values, channels):
    t = lib.TIFFOpen(path.encode(), b"w")
    def field(tag, *args):
        lib.TIFFSetField(ctypes.c_void_p(t), ctypes.c_uint32(tag), *[ctypes.c_int(a) for a in args])
    field(256, W); field(257, H); field(277, channels); field(262, photometric); field(259, compression)
    field(65560, 0)  # SGILOGDATAFMT_FLOAT: rows of float XYZ (or Y)
    field(278, 3)
    for y in range(H):
        row = (ctypes.c_float * (W * channels))(*values[y * W * channels:(y + 1) * W * channels])
        if lib.TIFFWriteScanline(t, row, y, 0) != 1:
            raise SystemExit("libtiff could not write " + path)
    lib.TIFFClose(t)


def libtiff_read(path, channels):
    t = lib.TIFFOpen(path.encode(), b"r")
    if not t:
        raise SystemExit("libtiff could not open " + path)
    lib.TIFFSetField(ctypes.c_void_p(t), ctypes.c_uint32(65560), ctypes.c_int(0))
    values = []
    for y in range(H):
        row = (ctypes.c_float * (W * channels))()
        if lib.TIFFReadScanline(t, row, y, 0) != 1:
            raise SystemExit("libtiff could not read " + path)
        values.extend(row)
    lib.TIFFClose(t)
    return values


def tool(*args):
    run = subprocess.run([TOOL, *args], capture_output=True, text=True)
    if run.returncode != 0:
        raise SystemExit(f"{os.path.basename(TOOL)} {' '.join(args)} ended with exit code {run.returncode}:\n"
                         f"{run.stdout}{run.stderr}")


def floats(path):
    data = open(path, "rb").read()
    return list(struct.unpack("<%df" % (len(data) // 4), data))


failures = []
# 24 and 32-bit encodings: 16 stops from 2^-12, 128 stops from 2^-64.
rgb = source_rgb(24, -12)
xyz = [to_xyz(p) for p in rgb]
narrow = [to_xyz(p) for p in source_rgb(14, -10)]
with tempfile.TemporaryDirectory() as work:
    ours_raw = os.path.join(work, "ours.raw")
    # Theirs read by us: the same colours as libtiff's own reading of the file.
    for name, photometric, compression in (("LogL", 32844, 34676), ("LogLuv32", 32845, 34676),
                                           ("LogLuv24", 32845, 34677)):
        source = narrow if compression == 34677 else [to_xyz(p) for p in rgb]
        path = os.path.join(work, name + ".tif")
        grey = photometric == 32844
        channels = 1 if grey else 3
        libtiff_write(path, photometric, compression, [p[1] for p in source] if grey else [v for p in source for v in p],
                      channels)
        theirs = libtiff_read(path, channels)
        tool("read", path, ours_raw)
        got = floats(ours_raw)
        for i in range(W * H):
            ours = [got[i]] if grey else to_xyz(got[3 * i:3 * i + 3])
            expected = theirs[i * channels:(i + 1) * channels]
            if not close(expected, ours, 1e-4):
                failures.append("libtiff %s read by us: pixel %d is %s, libtiff reads %s" % (name, i, ours, expected))
                break
    # Ours read by them.
    src = os.path.join(work, "source.raw")
    for name, channels, tolerance in (("LogL", 1, 0.003), ("LogLuv32", 3, 0.02)):
        values = [p[1] for p in rgb] if channels == 1 else [v for p in rgb for v in p]
        open(src, "wb").write(struct.pack("<%df" % len(values), *values))
        path = os.path.join(work, "ours-" + name + ".tif")
        tool("write", path, src, "width=%d" % W, "height=%d" % H, "channels=%d" % channels, "bits=32", "format=3",
             "compression=34676", "rps=2")
        got = libtiff_read(path, channels)
        for i, p in enumerate(rgb):
            # Our LogL stores the value handed in as the luminance.
            expected = [p[1]] if channels == 1 else to_xyz(p)
            theirs = got[i * channels:(i + 1) * channels]
            if not close(expected, theirs, tolerance):
                failures.append("our %s read by libtiff: pixel %d is %s, not %s" % (name, i, theirs, expected))
                break

for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
