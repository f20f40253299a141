"""Scores three merges of each sample series against its truth, side by
side in one run: qorvex's analysis (qorvex_merge_bench.exe under Wine),
OpenCV's CalibrateDebevec + MergeDebevec (AlignMTB first for hand-held
series) and a merge with the true response, times and shifts (the floor).
Then times the whole run on the 12-megapixel series.

    compare.py BUILD_DIR [GROUP ...]

The qorvex bench gets the true shifts of hand-held series (its alignment is
not part of it); OpenCV aligns on its own.
"""

import os
import subprocess
import sys
import tempfile
import time

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "testing", "samples"))
import hdrio  # noqa: E402
import samples_test  # noqa: E402
import score  # noqa: E402

import cv2  # noqa: E402

GROUPS = {
    "static 8-bit JPEG": ["courtyard-jpeg", "forest-jpeg", "night-jpeg", "studio-jpeg", "sunrise-jpeg"],
    "static 16-bit TIFF": ["courtyard-tiff16", "forest-tiff16", "night-tiff16", "studio-tiff16", "sunrise-tiff16"],
    "hand-held": ["courtyard-handheld", "sunrise-handheld"],
    "moving object": ["courtyard-moving"],
}


def load(oracle, name):
    folder, info = oracle.series(name)
    return folder, info, [oracle.frame(folder, file) for file in info["files"]]


def qorvex_merge(build, info, frames, tmp, ghosts=False):
    w, h = info["size"]
    args = []
    for i, (levels, t, (dx, dy)) in enumerate(zip(frames, info["exposure_times"], info["shifts"])):
        raw = os.path.join(tmp, f"frame{i}.raw")
        levels.astype("<u2" if info["bits"] == 16 else np.uint8).tofile(raw)
        # The bench shifts content by (shiftX, shiftY) onto the reference:
        # capture(x, y) = last(x + dx, y + dy), so the shift is (dx, dy).
        args.append(f"{raw},{t!r},{dx},{dy}")
    out = os.path.join(tmp, "qorvex.pfm")
    exe = os.path.join(build, "bench", "qorvex", "qorvex_merge_bench.exe")
    cmd = ["timeout", "600", "wine", exe, out, str(w), str(h), str(info["bits"])] + (["-gr"] if ghosts else []) + args
    start = time.perf_counter()
    run = subprocess.run(cmd, capture_output=True, text=True)
    wall = time.perf_counter() - start
    if run.returncode != 0:
        raise RuntimeError(f"qorvex bench failed: {run.stderr.strip()}")
    return hdrio.read_pfm(out), run.stdout.strip(), wall


def opencv_merge(info, frames, handheld):
    images = [np.ascontiguousarray(f[..., ::-1]) for f in frames]  # OpenCV wants BGR
    if info["bits"] == 16:
        images = [(im // 257).astype(np.uint8) for im in images]  # its calibration takes 8-bit images
    times = np.array(info["exposure_times"], dtype=np.float32)
    start = time.perf_counter()
    if handheld:
        # Chained neighbour shifts onto the last capture, the frame of the
        # truth (AlignMTB.process aligns onto the middle one).
        mtb = cv2.createAlignMTB()
        grey = [cv2.cvtColor(im, cv2.COLOR_BGR2GRAY) for im in images]
        shift = np.zeros(2, dtype=int)
        for i in range(len(images) - 2, -1, -1):
            shift = shift + np.array(mtb.calculateShift(grey[i + 1], grey[i]))
            images[i] = mtb.shiftMat(images[i], tuple(int(v) for v in shift))
    response = cv2.createCalibrateDebevec().process(images, times)
    merged = cv2.createMergeDebevec().process(images, times, response)
    return merged[..., ::-1], time.perf_counter() - start


def scored(merged, truth, mask):
    try:
        median, p90, _, _ = score.score(merged.astype(np.float32), truth, mask)
        return median, p90
    except Exception:  # a merge the scorer refuses counts as failed
        return float("inf"), float("inf")


def main(argv):
    build = argv[0]
    samples_test.SAMPLES = os.path.join(build, "samples")
    # The sample data's own reader and its merge with the true response,
    # times and shifts: the floor.
    oracle = samples_test.SampleDataTest()
    wanted = set(argv[1:])
    print(f"{'series':22} {'qorvex med/p90':>16} {'OpenCV med/p90':>16} {'floor med/p90':>16}")
    with tempfile.TemporaryDirectory() as tmp:
        oracle.tmp = tempfile.TemporaryDirectory(dir=tmp)
        for group, names in GROUPS.items():
            rows = []
            for name in names:
                if wanted and name not in wanted and group not in wanted:
                    continue
                folder, info, frames = load(oracle, name)
                truth = hdrio.read_pfm(os.path.join(folder, "radiance.pfm"))
                mask = hdrio.read_pgm(os.path.join(folder, "covered.pgm"))
                ours, _, _ = qorvex_merge(build, info, frames, tmp)
                theirs, _ = opencv_merge(info, frames, "handheld" in name)
                best, _ = oracle.oracle_merge(name)
                row = [scored(m, truth, mask) for m in (ours, theirs, best)]
                if name == "courtyard-moving":
                    # Where the object passed, with and without ghost removal.
                    path = hdrio.read_pgm(os.path.join(folder, "moving.pgm"))
                    ghosts, _, _ = qorvex_merge(build, info, frames, tmp, ghosts=True)
                    for label, merged in (("qorvex", ours), ("qorvex -gr", ghosts), ("OpenCV", theirs), ("floor", best)):
                        m, p = scored(merged, truth, path)
                        print(f"  {label:12} on the object's path: median {m:.4f}  p90 {p:.4f}")
                rows.append(row)
                cells = "".join(f"{m:8.4f}/{p:<7.4f}" for m, p in row)
                print(f"{name:22} {cells}", flush=True)
            if rows:
                med = np.median(np.array(rows)[:, :, :], axis=0)
                cells = "".join(f"{m:8.4f}/{p:<7.4f}" for m, p in med)
                print(f"{'  group: ' + group:22} {cells}  (median over the group)", flush=True)

        if not wanted or "forest-12mp" in wanted:
            folder, info, frames = load(oracle, "forest-12mp")
            _, steps, wall = qorvex_merge(build, info, frames, tmp)
            _, cv_time = opencv_merge(info, frames, True)
            print(f"forest-12mp, 6 x 12 MP: qorvex {steps} (process {wall:.2f} s with reading);"
                  f" OpenCV align+calibrate+merge {cv_time:.2f} s")


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
