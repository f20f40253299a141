"""Scores three merges of each sample series against its truth, side by
side in one run: the qorvex program (qorvex.exe under Wine, the camera
response recovered, as the editor's merge plug-in runs it), OpenCV's
CalibrateDebevec + MergeDebevec and a merge with the true response, times
and shifts (the floor). Then times whole runs on the 12-megapixel series.

    compare.py BUILD_DIR [--repeat N] [--pictures DIR] [GROUP or SERIES ...]

qorvex gets -a on hand-held series and -gr on the moving one; OpenCV aligns
hand-held series with AlignMTB. Both write PFM files. Besides the scores it
prints the largest |ln| error of qorvex's recovered camera curves against
the true response, per channel, over the levels whose true sensor exposure
is at least 0.01 of full well.
"""

import argparse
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

GROUPS = {
    "static 8-bit JPEG": ["courtyard-jpeg", "forest-jpeg", "night-jpeg", "studio-jpeg", "sunrise-jpeg"],
    "static 16-bit TIFF": ["courtyard-tiff16", "forest-tiff16", "night-tiff16", "studio-tiff16", "sunrise-tiff16"],
    "hand-held": ["courtyard-handheld", "sunrise-handheld"],
    "moving object": ["courtyard-moving"],
}
TIMED = "forest-12mp"
# Windows programs start as the project's scripts start them.
WINE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "wine.sh")


def inputs(folder):
    """(file, f-number, time, bias) per capture, from inputs.txt."""
    with open(os.path.join(folder, "inputs.txt")) as f:
        return [line.strip().split(",") for line in f if line.strip()]


def windows_paths(paths):
    run = subprocess.run(["timeout", "60", WINE, "winepath", "-w"] + paths, capture_output=True, text=True)
    names = run.stdout.replace("\r", "").splitlines()
    if run.returncode != 0 or len(names) != len(paths):
        raise RuntimeError(f"winepath failed: {run.stderr.strip()}")
    return names


def qorvex_run(build, folder, flags, tmp, tag):
    """Runs qorvex.exe on the series; (merged image, curve file, seconds)."""
    captures = inputs(folder)
    out, curve = os.path.join(tmp, f"{tag}.pfm"), os.path.join(tmp, f"{tag}.crv")
    names = windows_paths([os.path.join(folder, c[0]) for c in captures] + [out, curve])
    args = [",".join([name] + c[1:]) for name, c in zip(names, captures)]
    cmd = ["timeout", "900", WINE, os.path.join(build, "out", "qorvex.exe"), "-verbose"] + flags
    cmd += [f"-co:{names[-1]}", f"-out:{names[-2]}"] + args
    start = time.perf_counter()
    run = subprocess.run(cmd, capture_output=True, text=True)
    wall = time.perf_counter() - start
    if run.returncode != 0:
        raise RuntimeError(f"qorvex failed ({run.returncode}): {run.stderr.strip()}")
    return hdrio.read_pfm(out), curve, wall


def opencv_run(folder, handheld, out):
    """OpenCV's whole run in a process of its own; its seconds."""
    captures = inputs(folder)
    cmd = ["/usr/bin/python3", "-B", os.path.abspath(__file__), "--opencv-run", out] + (["--align"] if handheld else [])
    for c in captures:
        cmd += [os.path.join(folder, c[0]), c[2]]
    start = time.perf_counter()
    subprocess.run(cmd, check=True)
    return time.perf_counter() - start


def opencv_whole_run(out, align, pairs):
    """Reads the captures, aligns them (chained neighbour shifts onto the
    last capture, the frame of the truth), calibrates, merges, writes PFM."""
    import cv2

    files, times = pairs[0::2], np.array([float(t) for t in pairs[1::2]], dtype=np.float32)
    images = []
    for path in files:
        im = cv2.imread(path, cv2.IMREAD_UNCHANGED)
        if im.dtype == np.uint16:
            im = (im // 257).astype(np.uint8)  # the calibration takes 8-bit images
        images.append(im)
    if align:
        mtb = cv2.createAlignMTB()
        grey = [cv2.cvtColor(im, cv2.COLOR_BGR2GRAY) for im in images]
        shift = np.zeros(2, dtype=int)
        for i in range(len(images) - 2, -1, -1):
            shift = shift + np.array(mtb.calculateShift(grey[i + 1], grey[i]))
            images[i] = mtb.shiftMat(images[i], tuple(int(v) for v in shift))
    response = cv2.createCalibrateDebevec().process(images, times)
    merged = cv2.createMergeDebevec().process(images, times, response)
    hdrio.write_pfm(out, np.ascontiguousarray(merged[..., ::-1]))


def read_curves(path):
    """The polynomials of a curve file: name -> coefficients."""
    curves, name, values = {}, None, []
    with open(path) as f:
        for line in f:
            line = line.strip()
            if line.startswith("polynomial"):
                name, values = line.split()[1], []
            elif name and line:
                values.append(float(line.rstrip(",;")))
                if line.endswith(";"):
                    curves[name] = values
                    name = None
    return curves


def curve_errors(curve_file, folder):
    """Largest |ln(curve / truth)| per channel where the truth is >= 0.01."""
    table = np.loadtxt(os.path.join(folder, "response.txt"))
    levels = table[:, 0] / table[-1, 0]
    curves = read_curves(curve_file)
    errors = []
    for c, name in enumerate(("red", "green", "blue")):
        truth = table[:, c + 1]
        fitted = np.polynomial.polynomial.polyval(levels, curves[name])
        use = truth >= 0.01
        with np.errstate(divide="ignore", invalid="ignore"):
            err = np.abs(np.log(fitted[use]) - np.log(truth[use]))
        errors.append(float(np.max(np.where(np.isfinite(err), err, np.inf))))
    return errors


def picture(path, panels, truth):
    """Writes the panels side by side as one 8-bit PNG: each brought to the
    truth's scale, then the same global Reinhard mapping (key 0.18 of the
    truth's log-average luminance) and gamma 2.2 for all of them."""
    import cv2

    lum = score.luminance(truth)
    key = 0.18 / np.exp(np.mean(np.log(np.maximum(lum[lum > 0], 1e-9))))
    row = []
    for image in panels:
        try:
            scale = score.score(image.astype(np.float32), truth)[3]
        except ValueError:
            scale = 1.0
        x = np.nan_to_num(np.maximum(image.astype(np.float64) * scale * key, 0.0), posinf=1e9)
        l = np.maximum(score.luminance(x), 1e-12)[..., None]
        mapped = np.clip(x * (1.0 / (1.0 + l)), 0.0, 1.0) ** (1 / 2.2)
        row.append((mapped * 255 + 0.5).astype(np.uint8))
        row.append(np.full((truth.shape[0], 8, 3), 255, np.uint8))
    cv2.imwrite(path, np.ascontiguousarray(np.concatenate(row[:-1], axis=1)[..., ::-1]))


def scored(merged, truth, mask):
    try:
        median, p90, _, _ = score.score(merged.astype(np.float32), truth, mask)
        return median, p90
    except Exception:  # a merge the scorer refuses counts as failed
        return float("inf"), float("inf")


def merge_bench(build, oracle, name, tmp, threads):
    """The analysis steps of qorvex_merge_bench.exe on the series' frames."""
    folder, info = oracle.series(name)
    w, h = info["size"]
    args = []
    for i, (file, t, (dx, dy)) in enumerate(zip(info["files"], info["exposure_times"], info["shifts"])):
        raw = os.path.join(tmp, f"frame{i}.raw")
        if not os.path.exists(raw):
            oracle.frame(folder, file).astype("<u2" if info["bits"] == 16 else np.uint8).tofile(raw)
        args.append(f"{raw},{t!r},{dx},{dy}")
    exe = os.path.join(build, "bench", "qorvex", "qorvex_merge_bench.exe")
    cmd = ["timeout", "600", WINE, exe, os.path.join(tmp, "bench.pfm"), str(w), str(h), str(info["bits"])]
    cmd += [f"-threads:{threads}"] + args
    run = subprocess.run(cmd, capture_output=True, text=True)
    if run.returncode != 0:
        raise RuntimeError(f"qorvex bench failed: {run.stderr.strip()}")
    return run.stdout.strip()


def spread(values):
    return f"{min(values):.2f}-{max(values):.2f} s" if len(values) > 1 else f"{values[0]:.2f} s"


def main(argv):
    if argv and argv[0] == "--opencv-run":
        align = argv[2] == "--align"
        opencv_whole_run(argv[1], align, argv[3:] if align else argv[2:])
        return 0
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--repeat", type=int, default=3, help="whole runs of the timed series")
    parser.add_argument("--pictures", help="folder for PNGs of each series: qorvex | OpenCV | truth")
    parser.add_argument("wanted", nargs="*")
    args = parser.parse_intermixed_args(argv)
    build, wanted = args.build, set(args.wanted)
    samples_test.SAMPLES = os.path.join(build, "samples")
    # The sample data's own reader and its merge with the true response,
    # times and shifts: the floor.
    oracle = samples_test.SampleDataTest()
    print(f"{'series':22} {'qorvex med/p90':>16} {'OpenCV med/p90':>16} {'floor med/p90':>16}"
          f"   qorvex curve |ln| error r/g/b")
    with tempfile.TemporaryDirectory() as tmp:
        oracle.tmp = tempfile.TemporaryDirectory(dir=tmp)
        for group, names in GROUPS.items():
            rows = []
            for name in names:
                if wanted and name not in wanted and group not in wanted:
                    continue
                folder, info = oracle.series(name)
                truth = hdrio.read_pfm(os.path.join(folder, "radiance.pfm"))
                mask = hdrio.read_pgm(os.path.join(folder, "covered.pgm"))
                handheld = "handheld" in name
                flags = ["-a"] if handheld else ["-gr"] if name == "courtyard-moving" else []
                ours, curve, _ = qorvex_run(build, folder, flags, tmp, name)
                theirs_file = os.path.join(tmp, f"{name}-opencv.pfm")
                opencv_run(folder, handheld, theirs_file)
                theirs = hdrio.read_pfm(theirs_file)
                best, _ = oracle.oracle_merge(name)
                row = [scored(m, truth, mask) for m in (ours, theirs, best)]
                if name == "courtyard-moving":
                    # Where the object passed, with and without ghost removal.
                    path = hdrio.read_pgm(os.path.join(folder, "moving.pgm"))
                    plain, _, _ = qorvex_run(build, folder, [], tmp, name + "-plain")
                    for label, merged in (("qorvex", plain), ("qorvex -gr", ours), ("OpenCV", theirs),
                                          ("floor", best)):
                        m, p = scored(merged, truth, path)
                        print(f"  {label:12} on the object's path: median {m:.4f}  p90 {p:.4f}")
                if args.pictures:
                    os.makedirs(args.pictures, exist_ok=True)
                    picture(os.path.join(args.pictures, f"{name}.png"), (ours, theirs, truth), truth)
                rows.append(row)
                cells = "".join(f"{m:8.4f}/{p:<7.4f}" for m, p in row)
                errors = "/".join(f"{e:.3f}" for e in curve_errors(curve, folder))
                print(f"{name:22} {cells}   {errors}", flush=True)
            if rows:
                med = np.median(np.array(rows), axis=0)
                cells = "".join(f"{m:8.4f}/{p:<7.4f}" for m, p in med)
                print(f"{'  group: ' + group:22} {cells}  (median over the group)", flush=True)

        if not wanted or TIMED in wanted:
            folder, info = oracle.series(TIMED)
            ours, theirs = [], []
            for _ in range(args.repeat):
                ours.append(qorvex_run(build, folder, ["-a"], tmp, TIMED)[2])
                theirs.append(opencv_run(folder, True, os.path.join(tmp, f"{TIMED}-opencv.pfm")))
            ratios = [a / b for a, b in zip(ours, theirs)]
            print(f"{TIMED}, 6 x 12 MP, whole runs: qorvex.exe -a {spread(ours)};"
                  f" OpenCV read+align+calibrate+merge+write {spread(theirs)};"
                  f" qorvex / OpenCV per pair {min(ratios):.2f}-{max(ratios):.2f}")
            for threads in (1, 0):
                steps = merge_bench(build, oracle, TIMED, tmp, threads)
                label = "one thread" if threads == 1 else "worker pool"
                print(f"  analysis steps, merge on {label}: {steps}")


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
