"""qorvex's alignment next to OpenCV's AlignMTB on the hand-held sample
series and the 12-megapixel series, side by side in one run: the same 8-bit
frames (16-bit captures as their high bytes) go to align_bench.exe --raw
under Wine and to OpenCV, whose neighbour shifts (calculateShift) are chained
onto the last capture as qorvex does. Shifts are compared with the truth of
series.json; times are the best of three.

    align_samples.py BUILD_DIR [SERIES ...]
"""

import os
import subprocess
import sys
import tempfile
import time

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "testing", "samples"))
import samples_test  # noqa: E402

import cv2  # noqa: E402

# Windows programs start as the project's scripts start them.
WINE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts", "wine.sh")


def opencv_shifts(frames):
    best, shifts = 1e30, None
    for _ in range(3):
        start = time.perf_counter()
        mtb = cv2.createAlignMTB()
        grey = [cv2.cvtColor(f[..., ::-1], cv2.COLOR_BGR2GRAY) for f in frames]
        shift = np.zeros(2, dtype=int)
        found = [(0, 0)] * len(frames)
        for i in range(len(frames) - 2, -1, -1):
            shift = shift + np.array(mtb.calculateShift(grey[i + 1], grey[i]))
            found[i] = tuple(int(v) for v in shift)
        best = min(best, time.perf_counter() - start)
        shifts = found
    return shifts, best


def qorvex_shifts(build, frames, tmp):
    h, w = frames[0].shape[:2]
    files = []
    for i, f in enumerate(frames):
        path = os.path.join(tmp, f"frame{i}.raw")
        f.astype(np.uint8).tofile(path)
        files.append(path)
    run = subprocess.run(["timeout", "1200", WINE, "./align_bench.exe", "--raw", str(w), str(h)] + files,
                         cwd=os.path.join(build, "bench"), capture_output=True, text=True, check=True)
    lines = run.stdout.split("\n")
    seconds = float(lines[0].split()[1])
    shifts = [tuple(int(v) for v in line.split(":")[1].split()) for line in lines[1:] if line.startswith("frame")]
    return shifts, seconds


def main(argv):
    build = argv[0]
    names = argv[1:] or ["courtyard-handheld", "sunrise-handheld", "forest-12mp"]
    samples_test.SAMPLES = os.path.join(build, "samples")
    oracle = samples_test.SampleDataTest()
    with tempfile.TemporaryDirectory() as tmp:
        oracle.tmp = tempfile.TemporaryDirectory(dir=tmp)
        for name in names:
            folder, info = oracle.series(name)
            frames = [oracle.frame(folder, file) for file in info["files"]]
            if info["bits"] == 16:
                frames = [f >> 8 for f in frames]
            truth = [tuple(s) for s in info["shifts"]]
            ours, our_time = qorvex_shifts(build, frames, tmp)
            theirs, their_time = opencv_shifts(frames)
            h, w = frames[0].shape[:2]
            print(f"{name}: {len(frames)} frames of {w}x{h}")
            print(f"  qorvex {our_time:.3f} s, {sum(a == b for a, b in zip(ours, truth))} of {len(truth)} exact;"
                  f" OpenCV {their_time:.3f} s, {sum(a == b for a, b in zip(theirs, truth))} of {len(truth)} exact")
            for i, (t, a, b) in enumerate(zip(truth, ours, theirs)):
                print(f"    frame {i}: true {t}  qorvex {a}{'' if a == t else ' MISSED'}"
                      f"  OpenCV {b}{'' if b == t else ' MISSED'}")


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
