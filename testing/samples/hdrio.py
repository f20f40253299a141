"""Image files of the sample data, read and written with numpy alone.

Every reader returns a float32 or integer array of shape (height, width,
channels), row 0 at the top of the image, and raises ImageFileError with
"<file>: <fault>" for anything it cannot read.

- PFM: "PF" (RGB) or "Pf" (grey), width, height, scale (negative: little
  endian), 32-bit floats, rows stored bottom to top. Both byte orders.
- TIFF: baseline, uncompressed, chunky, one image; 8/16-bit unsigned or
  32-bit float samples; strips; either byte order. Written little-endian in
  one strip.
- PGM and PPM: binary "P5" and "P6", 8-bit; masks are PGM files of 0 (out)
  and 255 (in).
- OpenEXR: only what exrmaketiled -z none writes: one part, tiled, one
  level, uncompressed, half or float channels. The DWAA-compressed originals
  are first turned into that form by exrmaketiled, which decodes them.
"""

import struct

import numpy as np


REC709 = np.array([0.2126, 0.7152, 0.0722], np.float32)


class ImageFileError(Exception):
    pass


def _fail(path, fault):
    raise ImageFileError(f"{path}: {fault}")


def _read_bytes(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError as e:
        _fail(path, e.strerror or str(e))


def _header_tokens(data, count, path):
    """The first `count` white-space separated tokens of a netpbm-like
    header and the offset just past the single white space after the last."""
    tokens, pos = [], 0
    for _ in range(count):
        while pos < len(data) and data[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while pos < len(data) and not data[pos:pos + 1].isspace():
            pos += 1
        if start == pos or pos - start > 32:
            _fail(path, "bad header")
        tokens.append(data[start:pos].decode("ascii", "replace"))
    if pos >= len(data):
        _fail(path, "bad header")
    return tokens, pos + 1


def _positive_size(tokens, path):
    try:
        w, h = int(tokens[0]), int(tokens[1])
    except ValueError:
        _fail(path, "bad size")
    if w <= 0 or h <= 0:
        _fail(path, "bad size")
    return w, h


def read_pfm(path):
    data = _read_bytes(path)
    if data[:2] not in (b"PF", b"Pf"):
        _fail(path, "not a PFM file")
    (magic, *rest), pos = _header_tokens(data, 4, path)
    w, h = _positive_size(rest, path)
    try:
        scale = float(rest[2])
    except ValueError:
        _fail(path, "bad scale")
    channels = 3 if magic == "PF" else 1
    count = w * h * channels
    if len(data) - pos < count * 4:
        _fail(path, "truncated")
    order = "<" if scale < 0 else ">"
    pixels = np.frombuffer(data, dtype=order + "f4", count=count, offset=pos)
    return pixels.reshape(h, w, channels)[::-1].astype(np.float32)


def write_pfm(path, image, big_endian=False):
    image = np.asarray(image, dtype=np.float32)
    if image.ndim == 2:
        image = image[:, :, None]
    h, w, channels = image.shape
    if channels not in (1, 3):
        raise ValueError("PFM holds one or three channels")
    magic = "PF" if channels == 3 else "Pf"
    order, scale = (">", "1") if big_endian else ("<", "-1")
    with open(path, "wb") as f:
        f.write(f"{magic}\n{w} {h}\n{scale}\n".encode("ascii"))
        f.write(np.ascontiguousarray(image[::-1], dtype=order + "f4").tobytes())


def read_pnm(path):
    """8-bit binary "P5" (grey) or "P6" (RGB), as (height, width, channels)."""
    data = _read_bytes(path)
    if data[:2] not in (b"P5", b"P6"):
        _fail(path, "not a binary PGM or PPM file")
    (magic, *rest), pos = _header_tokens(data, 4, path)
    if rest[2] != "255":
        _fail(path, "not an 8-bit file")
    w, h = _positive_size(rest, path)
    channels = 1 if magic == "P5" else 3
    if len(data) - pos < w * h * channels:
        _fail(path, "truncated")
    return np.frombuffer(data, np.uint8, w * h * channels, pos).reshape(h, w, channels)


def read_pgm(path):
    image = read_pnm(path)
    if image.shape[2] != 1:
        _fail(path, "not a PGM file")
    return image[:, :, 0]


def write_pgm(path, mask):
    mask = np.where(np.asarray(mask), 255, 0).astype(np.uint8)
    h, w = mask.shape
    with open(path, "wb") as f:
        f.write(f"P5\n{w} {h}\n255\n".encode("ascii"))
        f.write(mask.tobytes())


# TIFF tags and field types used here.
_WIDTH, _HEIGHT, _BITS, _COMPRESSION, _PHOTOMETRIC = 256, 257, 258, 259, 262
_STRIP_OFFSETS, _SAMPLES, _ROWS_PER_STRIP, _STRIP_BYTES = 273, 277, 278, 279
_PLANAR, _SAMPLE_FORMAT = 284, 339
_TYPE_SIZES = {1: 1, 2: 1, 3: 2, 4: 4, 5: 8, 6: 1, 7: 1, 8: 2, 9: 4, 10: 8, 11: 4, 12: 8, 16: 8}
_TYPE_CODES = {1: "B", 3: "H", 4: "I", 6: "b", 8: "h", 9: "i", 11: "f", 12: "d", 16: "Q"}


def read_tiff(path):
    data = _read_bytes(path)
    if data[:4] == b"II*\0":
        bo = "<"
    elif data[:4] == b"MM\0*":
        bo = ">"
    else:
        _fail(path, "not a TIFF file")

    def unpack(fmt, offset):
        size = struct.calcsize(bo + fmt)
        if offset < 0 or offset + size > len(data):
            _fail(path, "truncated")
        return struct.unpack_from(bo + fmt, data, offset)

    (ifd,) = unpack("I", 4)
    (count,) = unpack("H", ifd)
    tags = {}
    for i in range(count):
        tag, kind, n, value = unpack("HHI4s", ifd + 2 + 12 * i)
        if kind not in _TYPE_CODES:
            continue
        size = _TYPE_SIZES[kind] * n
        offset = ifd + 2 + 12 * i + 8 if size <= 4 else struct.unpack(bo + "I", value)[0]
        tags[tag] = unpack(f"{n}{_TYPE_CODES[kind]}", offset)

    def tag(number, default=None):
        if number not in tags:
            if default is None:
                _fail(path, f"tag {number} missing")
            return default
        return tags[number]

    w, h = tag(_WIDTH)[0], tag(_HEIGHT)[0]
    channels = tag(_SAMPLES, (1,))[0]
    bits = set(tag(_BITS, (1,)))
    sample_format = set(tag(_SAMPLE_FORMAT, (1,)))
    if tag(_COMPRESSION, (1,))[0] != 1:
        _fail(path, "compressed TIFF not supported")
    if channels > 1 and tag(_PLANAR, (1,))[0] != 1:
        _fail(path, "planar TIFF not supported")
    kinds = {(8, 1): "u1", (16, 1): "u2", (32, 3): "f4"}
    key = (max(bits), max(sample_format))
    if len(bits) != 1 or len(sample_format) != 1 or key not in kinds:
        _fail(path, f"samples of {sorted(bits)} bits, format {sorted(sample_format)} not supported")
    dtype = np.dtype(bo + kinds[key])
    if w <= 0 or h <= 0 or channels <= 0:
        _fail(path, "bad size")
    need = w * h * channels * dtype.itemsize
    offsets, counts = tag(_STRIP_OFFSETS), tag(_STRIP_BYTES)
    if len(offsets) != len(counts):
        _fail(path, "bad strips")
    chunks = []
    for offset, size in zip(offsets, counts):
        if offset + size > len(data):
            _fail(path, "truncated")
        chunks.append(data[offset:offset + size])
    pixels = b"".join(chunks)
    if len(pixels) < need:
        _fail(path, "truncated")
    return np.frombuffer(pixels, dtype=dtype, count=w * h * channels).reshape(h, w, channels).copy()


def write_tiff(path, image, extra_tags=()):
    """An uncompressed little-endian TIFF of uint8, uint16 or float32 samples
    in one strip; `extra_tags` adds (tag, type, values) entries."""
    image = np.asarray(image)
    if image.ndim == 2:
        image = image[:, :, None]
    h, w, channels = image.shape
    bits, fmt = {np.dtype(np.uint8): (8, 1), np.dtype(np.uint16): (16, 1),
                 np.dtype(np.float32): (32, 3)}[image.dtype]
    pixels = np.ascontiguousarray(image, dtype=image.dtype.newbyteorder("<")).tobytes()
    entries = sorted([
        (_WIDTH, 4, [w]), (_HEIGHT, 4, [h]), (_BITS, 3, [bits] * channels),
        (_COMPRESSION, 3, [1]), (_PHOTOMETRIC, 3, [2 if channels >= 3 else 1]),
        (_STRIP_OFFSETS, 4, [0]), (_SAMPLES, 3, [channels]), (_ROWS_PER_STRIP, 4, [h]),
        (_STRIP_BYTES, 4, [len(pixels)]), (_PLANAR, 3, [1]), (_SAMPLE_FORMAT, 3, [fmt] * channels),
    ] + list(extra_tags), key=lambda e: e[0])
    # Layout: header, the one directory, values too long for an entry, pixels.
    values = [struct.pack(f"<{len(v)}{_TYPE_CODES[k]}", *v) for _, k, v in entries]
    long_start = 8 + 2 + 12 * len(entries) + 4
    pixel_offset = long_start + sum(len(v) + len(v) % 2 for v in values if len(v) > 4)
    ifd, long_values = struct.pack("<H", len(entries)), b""
    for (tag, kind, v), packed in zip(entries, values):
        if tag == _STRIP_OFFSETS:
            packed = struct.pack("<I", pixel_offset)
        if len(packed) > 4:
            ifd += struct.pack("<HHII", tag, kind, len(v), long_start + len(long_values))
            long_values += packed + b"\0" * (len(packed) % 2)
        else:
            ifd += struct.pack("<HHI", tag, kind, len(v)) + packed.ljust(4, b"\0")
    with open(path, "wb") as f:
        f.write(b"II*\0" + struct.pack("<I", 8) + ifd + b"\0\0\0\0" + long_values + pixels)


def read_exr_tiled_uncompressed(path):
    """RGB float32 of an OpenEXR file as exrmaketiled -z none writes it."""
    data = _read_bytes(path)
    if len(data) < 8 or struct.unpack_from("<i", data, 0)[0] != 20000630:
        _fail(path, "not an OpenEXR file")
    version = struct.unpack_from("<i", data, 4)[0]
    if version & 0xFF != 2 or version & 0x1800 or not version & 0x200:
        _fail(path, "not a single-part tiled OpenEXR file")
    pos, attrs = 8, {}
    while True:
        end = data.index(b"\0", pos)
        if end == pos:
            pos += 1
            break
        name = data[pos:end].decode("ascii")
        type_end = data.index(b"\0", end + 1)
        size = struct.unpack_from("<i", data, type_end + 1)[0]
        attrs[name] = data[type_end + 5:type_end + 5 + size]
        pos = type_end + 5 + size
    if attrs.get("compression") != b"\0":
        _fail(path, "compressed OpenEXR not supported")
    channels, c = [], attrs["channels"]
    while c[:1] != b"\0":
        end = c.index(b"\0")
        kind = struct.unpack_from("<i", c, end + 1)[0]
        xs, ys = struct.unpack_from("<ii", c, end + 9)
        if kind not in (1, 2) or (xs, ys) != (1, 1):
            _fail(path, "channel layout not supported")
        channels.append((c[:end].decode("ascii"), np.dtype("<f2" if kind == 1 else "<f4")))
        c = c[end + 17:]
    x0, y0, x1, y1 = struct.unpack("<4i", attrs["dataWindow"])
    tw, th, mode = struct.unpack("<IIB", attrs["tiles"])
    if mode & 0xF != 0:
        _fail(path, "multi-level OpenEXR not supported")
    w, h = x1 - x0 + 1, y1 - y0 + 1
    nx, ny = -(-w // tw), -(-h // th)
    offsets = struct.unpack_from(f"<{nx * ny}Q", data, pos)
    planes = {name: np.zeros((h, w), np.float32) for name, _ in channels}
    for offset in offsets:
        tx, ty, _, _, size = struct.unpack_from("<5i", data, offset)
        cw, ch = min(tw, w - tx * tw), min(th, h - ty * th)
        p = offset + 20
        for row in range(ch):
            for name, dtype in channels:
                line = np.frombuffer(data, dtype=dtype, count=cw, offset=p)
                planes[name][ty * th + row, tx * tw:tx * tw + cw] = line
                p += cw * dtype.itemsize
    if not all(k in planes for k in "RGB"):
        _fail(path, "no R, G and B channels")
    return np.stack([planes["R"], planes["G"], planes["B"]], axis=-1)


def read_image(path):
    """Any float or integer image these readers know, by its extension."""
    lower = str(path).lower()
    if lower.endswith(".pfm"):
        return read_pfm(path)
    if lower.endswith((".tif", ".tiff")):
        return read_tiff(path)
    if lower.endswith((".pgm", ".ppm")):
        return read_pnm(path)
    _fail(path, "unknown file type")
