"""Runs the counterparts of the tone-mapping operators, compares them with
tonemap_bench's outputs and times, and looks at every operator on the
sample photographs.

    compare.py times RADIANCE.pfm WORK
    compare.py photos PHOTOS_DIR WORK

times: WORK holds ours.txt (tonemap_bench's lines, several rounds) and
<operator>.pfm. Each counterpart runs three times; the table gives our
first round (new memory), the range of our later rounds (buffers kept, as
the tone-mapping dialog keeps them), the counterpart's range and the ratio
of the best times, then how the outputs compare in log10 luminance: the
correlation, the slope b of the fit ours = a + b theirs (1: the same
contrast), the RMS about that fit (decades) and the decades each output
spans from its 1st to its 99th percentile (a flat picture spans few).

photos: WORK/<scene>/<set>/<operator>.pfm from tonemap_bench with the sets
"default" and "contrast5". For every scene and operator at its defaults:
the 8-bit mean under a plain gamma 2.2 display and the share of pixels
clipped at black (every channel 0) and at white (a channel at 255); then the
bilateral operator at target contrast 40 (its default) and 5 next to
pfstmo_durand02 and luminance-hdr-cli's durand operator at the same
contrast: the same figures and the decades each spans. luminance-hdr
stores its pictures for a gamma 2.2 display; they are made linear before
they are compared. Writes PNGs of every output and of the counterparts
into WORK/png/ and one contact sheet per operator, scenes down: bilateral
at 40 and at 5 beside pfstmo_durand02 at 5 (its pictures at 40 are nearly
black, luminance-hdr's nearly white); adaptive logarithmic beside OpenCV's
Drago operator; exposure beside the input at 0 EV.
"""
import os
import re
import subprocess
import sys
import time

import numpy as np

SCENES = ["courtyard", "forest", "night", "studio", "sunrise"]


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


def read_display_coded(path):
    """A picture stored for a gamma 2.2 display (luminance-hdr's outputs), made
    linear again so that its decades compare with linear outputs."""
    return np.clip(read_image(path), 0.0, None) ** 2.2


def luminance_hdr_durand(source, base, output):
    """luminance-hdr-cli's bilateral operator at a base contrast, on OpenEXR
    input (which it reads), as a 32-bit TIFF, made linear."""
    os.environ["QT_QPA_PLATFORM"] = "offscreen"
    os.environ["OMP_WAIT_POLICY"] = "passive"
    subprocess.run(["luminance-hdr-cli", "-l", source, "--tmo", "durand", "--tmoDurBase", str(base), "--ldrTiff",
                    "32b", "-o", output], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return read_display_coded(output)


def luminance(image):
    return 0.2126 * image[:, :, 0] + 0.7152 * image[:, :, 1] + 0.0722 * image[:, :, 2]


def log_luminance(image):
    """log10 luminance of every pixel, NaN where the output has none."""
    y = luminance(image).ravel()
    return np.log10(np.maximum(np.where(np.isfinite(y), y, np.nan), 1e-6))


def span(image):
    """Decades from the 1st to the 99th percentile of log10 luminance."""
    low, high = np.nanpercentile(log_luminance(image), [1, 99])
    return float(high - low)


def difference(ours, theirs):
    a, b = log_luminance(ours), log_luminance(theirs)
    keep = np.isfinite(a) & np.isfinite(b)
    a, b = a[keep], b[keep]
    correlation = float(np.corrcoef(a, b)[0, 1])
    slope, intercept = np.polyfit(b, a, 1)
    rms = float(np.sqrt(np.mean((slope * b + intercept - a) ** 2)))
    return correlation, float(slope), rms


def display(image):
    """8-bit RGB under a plain gamma 2.2 display."""
    rgb = np.nan_to_num(image[:, :, :3], nan=0.0, posinf=1.0, neginf=0.0)
    return np.rint(np.clip(rgb, 0.0, 1.0) ** (1 / 2.2) * 255).astype(np.uint8)


def exposure_figures(image):
    shown = display(image)
    mean = float(shown.mean())
    black = float(np.mean(shown.max(axis=2) == 0)) * 100
    white = float(np.mean(shown.max(axis=2) == 255)) * 100
    return mean, black, white


def write_png(path, image):
    import cv2
    cv2.imwrite(path, display(image)[:, :, ::-1])


def timed(command, shell=False):
    start = time.perf_counter()
    subprocess.run(command, shell=shell, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def pfstmo(source, arguments, output):
    subprocess.run(f"pfsin '{source}' | {arguments} | pfsout '{output}'", shell=True, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return read_pfm(output)


def times(source, work):
    rounds = {}
    for line in open(f"{work}/ours.txt"):
        match = re.match(r"(\S+) round (\d+) .*total ([0-9.]+)", line)
        if match:
            rounds.setdefault(match.group(1), []).append(float(match.group(3)))

    repeats = 3
    # pfstools: the pipe's own reading and writing is timed apart and taken off.
    io = min(timed(f"pfsin '{source}' | pfsout {work}/io.pfm", shell=True) for _ in range(repeats))
    peers = {}
    peers["bilateral", "pfstmo_durand02"] = (
        [timed(f"pfsin '{source}' | pfstmo_durand02 -s 40 -r 0.4 -c 5 | pfsout {work}/durand02.pfm", shell=True) - io
         for _ in range(repeats)],
        f"{work}/durand02.pfm")
    peers["logmap", "pfstmo_drago03"] = (
        [timed(f"pfsin '{source}' | pfstmo_drago03 -b 0.85 | pfsout {work}/drago03.pfm", shell=True) - io
         for _ in range(repeats)],
        f"{work}/drago03.pfm")
    # luminance-hdr-cli reads OpenEXR, needs no display offscreen, and its
    # OpenMP threads must not spin on a loaded machine.
    subprocess.run(f"pfsin '{source}' | pfsout {work}/io.exr", shell=True, check=True)
    os.environ["QT_QPA_PLATFORM"] = "offscreen"
    os.environ["OMP_WAIT_POLICY"] = "passive"
    lhdr = ["luminance-hdr-cli", "-l", f"{work}/io.exr", "--tmo", "durand", "--tmoDurSigmaS", "40",
            "--tmoDurSigmaR", "0.4", "--tmoDurBase", "5", "--ldrTiff", "32b", "-o", f"{work}/lhdr-durand.tiff"]
    peers["bilateral", "luminance-hdr-cli durand"] = (
        [timed(lhdr) for _ in range(repeats)], read_display_coded(f"{work}/lhdr-durand.tiff"))

    import cv2
    radiance = read_pfm(source)
    bgr = np.ascontiguousarray(radiance[:, :, ::-1])
    drago = cv2.createTonemapDrago(gamma=1.0, saturation=1.0, bias=0.85)
    drago_times = []
    for _ in range(repeats):
        start = time.perf_counter()
        mapped = drago.process(bgr)
        drago_times.append(time.perf_counter() - start)
    peers["logmap", "opencv createTonemapDrago"] = (drago_times, mapped[:, :, ::-1])

    # A scale into an array numpy owns: the first round writes it for the
    # first time, the later ones reuse it.
    scaled = np.empty_like(radiance)
    scale_times = []
    for _ in range(repeats):
        start = time.perf_counter()
        np.multiply(radiance, np.float32(2.0 ** -2.64), out=scaled)
        scale_times.append(time.perf_counter() - start)
    peers["exposure", "numpy scale (own array)"] = (scale_times, scaled)

    print(f"{'operator':10} {'counterpart':28} {'ours 1st':>8} {'ours later':>13} {'theirs':>13} {'ratio':>6} "
          f"{'corr':>7} {'slope':>6} {'rms dec':>7} {'ours dec':>8} {'theirs dec':>10}")
    for (name, peer), (seconds, output) in peers.items():
        mine = read_pfm(f"{work}/{name}.pfm")
        theirs = read_image(output) if isinstance(output, str) else output
        if name == "exposure":
            theirs = radiance  # the operator at 0 EV against the input
        correlation, slope, rms = difference(mine, theirs)
        first, later = rounds[name][0], rounds[name][1:] or rounds[name]
        print(f"{name:10} {peer:28} {first:8.3f} {min(later):6.3f}-{max(later):6.3f} "
              f"{min(seconds):6.3f}-{max(seconds):6.3f} {min(later) / min(seconds):6.2f} {correlation:7.4f} "
              f"{slope:6.3f} {rms:7.4f} {span(mine):8.2f} {span(theirs):10.2f}")


def side_by_side(rows, path):
    """Rows of pictures, shown side by side with white gaps."""
    import cv2
    lines = []
    for pictures in rows:
        shown = [display(picture) for picture in pictures]
        gap = np.full((shown[0].shape[0], 8, 3), 255, np.uint8)
        line = shown[0]
        for picture in shown[1:]:
            line = np.hstack([line, gap, picture])
        lines.append(line)
    sheet = lines[0]
    for line in lines[1:]:
        sheet = np.vstack([sheet, np.full((8, line.shape[1], 3), 255, np.uint8), line])
    cv2.imwrite(path, sheet[:, :, ::-1])


def photos(folder, work):
    import cv2
    png = f"{work}/png"
    os.makedirs(png, exist_ok=True)
    sheets = {"bilateral": [], "logmap": [], "exposure": []}
    bilateral = []
    print(f"{'scene':10} {'operator':10} {'mean':>6} {'black %':>8} {'white %':>8}")
    for scene in SCENES:
        source = f"{folder}/{scene}.pfm"
        radiance = read_pfm(source)
        bgr = np.ascontiguousarray(radiance[:, :, ::-1])
        drago = cv2.createTonemapDrago(gamma=1.0, saturation=1.0, bias=0.85).process(bgr)[:, :, ::-1]
        peer = {"logmap": drago, "exposure": radiance}
        for name in ("bilateral", "logmap", "exposure"):
            ours = read_pfm(f"{work}/{scene}/default/{name}.pfm")
            mean, black, white = exposure_figures(ours)
            print(f"{scene:10} {name:10} {mean:6.1f} {black:8.2f} {white:8.2f}")
            write_png(f"{png}/{scene}-{name}.png", ours)
            if name in peer:
                sheets[name].append((ours, peer[name]))
        write_png(f"{png}/{scene}-drago-opencv.png", drago)

        # The bilateral operator at target contrast 40 (its default) and 5
        # next to both counterparts at the same contrast.
        outputs = {}
        for contrast, folder_name in ((40, "default"), (5, "contrast5")):
            ours = read_pfm(f"{work}/{scene}/{folder_name}/bilateral.pfm")
            durand = pfstmo(source, f"pfstmo_durand02 -c {contrast}", f"{work}/{scene}/durand-{contrast}.pfm")
            lhdr = luminance_hdr_durand(f"{folder}/{scene}.exr", contrast, f"{work}/{scene}/lhdr-{contrast}.tiff")
            outputs[contrast] = (ours, durand, lhdr)
            bilateral.append((scene, contrast, ours, durand, lhdr))
            write_png(f"{png}/{scene}-bilateral-c{contrast}.png", ours)
            write_png(f"{png}/{scene}-durand02-c{contrast}.png", durand)
            write_png(f"{png}/{scene}-lhdr-durand-c{contrast}.png", lhdr)
        sheets["bilateral"].append((outputs[40][0], outputs[5][0], outputs[5][1]))

    print()
    print("bilateral next to pfstmo_durand02 and luminance-hdr-cli durand at the same target contrast:")
    print("mean, black %, white % under gamma 2.2; dec: decades from the 1st to the 99th percentile")
    print(f"{'scene':10} {'c':>3} {'ours':>19} {'dec':>5} {'durand02':>19} {'dec':>5} {'lhdr':>19} {'dec':>5} "
          f"{'/d02':>5} {'/lhdr':>5}")
    for scene, contrast, ours, durand, lhdr in bilateral:
        shown = [("%5.1f %5.2f %6.2f" % exposure_figures(image), span(image)) for image in (ours, durand, lhdr)]
        print(f"{scene:10} {contrast:3d} " + " ".join(f"{text:>19} {decades:5.2f}" for text, decades in shown) +
              f" {shown[0][1] / shown[1][1]:5.2f} {shown[0][1] / shown[2][1]:5.2f}")
    for name, rows in sheets.items():
        side_by_side(rows, f"{png}/sheet-{name}.png")


def main():
    mode, source, work = sys.argv[1], sys.argv[2], sys.argv[3]
    if mode == "times":
        times(source, work)
    else:
        photos(source, work)


if __name__ == "__main__":
    main()
