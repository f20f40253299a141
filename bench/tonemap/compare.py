"""Runs the counterparts of the tone-mapping operators and compares them
with the outputs and times of tonemap_bench (in WORK/ours.txt and
WORK/<operator>.pfm).

    compare.py RADIANCE.pfm WORK

Difference figure: the correlation of log luminance between our output and
the counterpart's (1 = the same up to scale and gamma) and the RMS of the
log10 luminance difference after a least-squares fit a + b log (decades).
"""
import re
import subprocess
import sys
import time

import numpy as np


def read_pfm(path):
    with open(path, "rb") as f:
        magic = f.readline().strip()
        width, height = map(int, f.readline().split())
        scale = float(f.readline())
        channels = 3 if magic == b"PF" else 1
        data = np.fromfile(f, dtype="<f4" if scale < 0 else ">f4")
    return np.flipud(data.reshape(height, width, channels)).astype(np.float32)


def read_image(path):
    if path.endswith(".pfm"):
        return read_pfm(path)
    import cv2
    image = cv2.imread(path, cv2.IMREAD_UNCHANGED | cv2.IMREAD_ANYDEPTH)
    return image[:, :, ::-1].astype(np.float32)


def luminance(image):
    return 0.2126 * image[:, :, 0] + 0.7152 * image[:, :, 1] + 0.0722 * image[:, :, 2]


def difference(ours, theirs):
    a = np.log10(np.maximum(luminance(ours), 1e-6)).ravel()
    b = np.log10(np.maximum(luminance(theirs), 1e-6)).ravel()
    keep = np.isfinite(a) & np.isfinite(b)
    a, b = a[keep], b[keep]
    correlation = float(np.corrcoef(a, b)[0, 1])
    fit = np.polyfit(b, a, 1)
    rms = float(np.sqrt(np.mean((np.polyval(fit, b) - a) ** 2)))
    return correlation, rms


def timed(command, shell=False):
    start = time.perf_counter()
    subprocess.run(command, shell=shell, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def main():
    source, work = sys.argv[1], sys.argv[2]
    ours = {}
    for line in open(f"{work}/ours.txt"):
        match = re.match(r"(\S+) .*total ([0-9.]+)", line)
        if match:
            ours[match.group(1)] = float(match.group(2))

    # pfstools: the pipe's own reading and writing is timed apart and taken off.
    io = timed(f"pfsin '{source}' | pfsout {work}/io.pfm", shell=True)
    peers = {}
    peers["bilateral", "pfstmo_durand02"] = (
        timed(f"pfsin '{source}' | pfstmo_durand02 -s 40 -r 0.4 -c 5 | pfsout {work}/durand02.pfm", shell=True) - io,
        f"{work}/durand02.pfm")
    peers["logmap", "pfstmo_drago03"] = (
        timed(f"pfsin '{source}' | pfstmo_drago03 -b 0.85 | pfsout {work}/drago03.pfm", shell=True) - io,
        f"{work}/drago03.pfm")
    # luminance-hdr-cli reads OpenEXR, and needs no display offscreen.
    subprocess.run(f"pfsin '{source}' | pfsout {work}/io.exr", shell=True, check=True)
    import os
    os.environ["QT_QPA_PLATFORM"] = "offscreen"
    peers["bilateral", "luminance-hdr-cli durand"] = (
        timed(["luminance-hdr-cli", "-l", f"{work}/io.exr", "--tmo", "durand", "--tmoDurSigmaS", "40",
               "--tmoDurSigmaR", "0.4", "--tmoDurBase", "5", "-o", f"{work}/lhdr-durand.tiff"]),
        f"{work}/lhdr-durand.tiff")

    import cv2
    radiance = read_pfm(source)
    bgr = np.ascontiguousarray(radiance[:, :, ::-1])
    drago = cv2.createTonemapDrago(gamma=1.0, saturation=1.0, bias=0.85)
    start = time.perf_counter()
    mapped = drago.process(bgr)
    opencv_time = time.perf_counter() - start
    peers["logmap", "opencv createTonemapDrago"] = (opencv_time, mapped[:, :, ::-1])

    start = time.perf_counter()
    scaled = radiance * np.float32(2.0 ** -2.64)
    peers["exposure", "numpy scale"] = (time.perf_counter() - start, scaled)

    print(f"{'operator':10} {'counterpart':28} {'ours s':>8} {'theirs s':>9} {'ratio':>6} {'log corr':>9} {'rms dec':>8}")
    for (name, peer), (seconds, output) in peers.items():
        mine = read_pfm(f"{work}/{name}.pfm")
        theirs = read_image(output) if isinstance(output, str) else output
        if name == "exposure":
            theirs = radiance  # the operator at 0 EV against the input
        correlation, rms = difference(mine, theirs)
        print(f"{name:10} {peer:28} {ours[name]:8.3f} {seconds:9.3f} {ours[name] / seconds:6.2f} "
              f"{correlation:9.4f} {rms:8.4f}")


if __name__ == "__main__":
    main()
