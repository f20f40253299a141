"""The reference writers on the samples codec_bench wrote: OpenCV's imwrite,
and libtiff's tiffcp for the TIFF codings OpenCV does not write (timed as a
copy of OpenCV's uncompressed TIFF: reading and writing). Reads codec_bench's
lines on stdin and prints each with the reference's time and size beside
ours:
  save-codec <format> <compression> <bits> ours <s> reference <s> ratio <r> size-ratio <r>

  python3 codec_reference.py FOLDER WIDTH HEIGHT ROUNDS QUALITY < bench-lines
"""
import os
import subprocess
import sys
import time

import cv2
import numpy as np

folder, width, height, rounds, quality = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
kinds = {"8": np.uint8, "16": np.uint16, "32": np.float32}
pictures = {}


def picture(bits):
    if bits not in pictures:
        rgb = np.fromfile(os.path.join(folder, "picture-%s.raw" % bits), dtype=kinds[bits]).reshape(height, width, 3)
        pictures[bits] = np.ascontiguousarray(rgb[:, :, ::-1])  # OpenCV holds BGR
    return pictures[bits]


def best(run):
    times = []
    for _ in range(rounds):
        start = time.perf_counter()
        run()
        times.append(time.perf_counter() - start)
    return min(times)


def opencv(path, bits, params):
    image = picture(bits)
    return best(lambda: cv2.imwrite(path, image, params)), path


def tiffcp(path, bits, options):
    source = os.path.join(folder, "reference-tiff-none-%s.tif" % bits)
    if not os.path.exists(source):
        cv2.imwrite(source, picture(bits), [cv2.IMWRITE_TIFF_COMPRESSION, 1])
    return best(lambda: subprocess.run(["tiffcp"] + options + [source, path], check=True)), path


for line in sys.stdin:
    words = line.split()
    if len(words) < 8 or words[0] != "codec":
        print(line, end="")
        continue
    fmt, coding, bits, ours, size = words[1], words[2], words[3], float(words[5]), int(words[7])
    target = os.path.join(folder, "reference-%s-%s-%s.%s" % (fmt, coding, bits, {"jpeg": "jpg"}.get(fmt, fmt if fmt != "tiff" else "tif")))
    if fmt == "png":
        seconds, path = opencv(target, bits, [])
    elif fmt == "jpeg":
        seconds, path = opencv(target, bits, [cv2.IMWRITE_JPEG_QUALITY, quality])
    elif fmt == "bmp":
        seconds, path = opencv(target, bits, [])
    elif coding == "none":
        seconds, path = opencv(target, bits, [cv2.IMWRITE_TIFF_COMPRESSION, 1])
    elif coding == "logluv":
        seconds, path = opencv(target, bits, [cv2.IMWRITE_TIFF_COMPRESSION, 34676])
    elif coding == "zip":
        seconds, path = tiffcp(target, bits, ["-c", "zip:%d" % (3 if bits == "32" else 2), "-r", "64"])
    else:
        seconds, path = tiffcp(target, bits, ["-c", coding])
    reference_size = os.path.getsize(path)
    print("save-codec %s %s %s ours %.3f reference %.3f ratio %.2f size-ratio %.3f"
          % (fmt, coding, bits, ours, seconds, ours / seconds, size / reference_size), flush=True)
