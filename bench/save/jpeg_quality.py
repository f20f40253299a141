"""The JPEG side of bench/save/run.sh (size "jpeg"): our writer's files
beside libjpeg-turbo's cjpeg at the same quality and chroma sampling.

    jpeg_quality.py prepare FOLDER SAMPLES
    jpeg_quality.py compare FOLDER OURS_LINES

"prepare" writes the pictures into FOLDER as 8-bit RGB (jpeg-<name>.raw,
listed in jpeg-pictures.txt) from the sample data the build makes
(SAMPLES, build/samples): the sample photographs, each scene's 16-bit TIFF
capture whose median is nearest a third of full scale, cut to 8 bits; and
pictures that were JPEGs, decoded as an editor opens them: the 12 MP
camera capture of forest-12mp and a 1024 x 512 capture of courtyard-jpeg
(both cjpeg's quality 90, chroma halved), and the sunrise photograph made
a camera's JPEG by cjpeg at quality 92 (chroma halved).

"compare" takes save_bench.exe's lines ("jpeg <name> <quality> <bytes>",
its files jpeg-<name>-<quality>.jpg) and codes the same pictures with
cjpeg at every quality from 40 to 100 in the sampling our writer uses
(chroma halved up to 90, full above; cjpeg's default DCT and Huffman
tables). Both sides are decoded by djpeg and measured against the picture
saved: PSNR over the RGB samples. One line a quality:

    jpeg <name> q<Q> ours <bytes> <dB> cjpeg <bytes> <dB> same-size <dB> gap <dB> size-at-same-psnr <ratio>

same-size is cjpeg's PSNR at our file's size, interpolated over its
qualities (PSNR against the logarithm of the size); gap is ours less that
(negative: we lose); size-at-same-psnr is our size over cjpeg's at our
PSNR, between the qualities next to ours that bracket it ("-" where
cjpeg's curve does not reach it). Then per picture and over all:

    jpeg-worst <name or all> gap <dB> at q<Q> [<name>]
"""

import os
import subprocess
import sys

import numpy as np

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "testing", "samples"))
import hdrio  # noqa: E402

SCENES = ["courtyard", "forest", "night", "studio", "sunrise"]


def read_ppm(data):
    magic, size, top, pixels = data.split(b"\n", 3)
    width, height = map(int, size.split())
    if magic != b"P6" or top != b"255":
        raise RuntimeError("not an 8-bit PPM")
    return np.frombuffer(pixels, np.uint8)[: width * height * 3].reshape(height, width, 3)


def ppm(image):
    height, width, _ = image.shape
    return b"P6\n%d %d\n255\n" % (width, height) + np.ascontiguousarray(image, dtype=np.uint8).tobytes()


def djpeg(path):
    return read_ppm(subprocess.run(["djpeg", "-ppm", path], check=True, capture_output=True).stdout)


def cjpeg(source_ppm, quality, halved, out):
    with open(out, "wb") as target:
        subprocess.run(["cjpeg", "-quality", str(quality), "-sample", "2x2" if halved else "1x1", source_ppm],
                       check=True, stdout=target)


def psnr(a, b):
    difference = a.astype(np.float64) - b.astype(np.float64)
    mean = float(np.mean(difference * difference))
    return 10 * np.log10(255.0 * 255.0 / mean) if mean else float("inf")


def nearest_third(paths, read):
    """The capture whose median is nearest a third of full scale."""
    best = None
    for path in paths:
        image = read(path)
        top = 65535.0 if image.dtype == np.uint16 else 255.0
        distance = abs(float(np.median(image)) / top - 1 / 3)
        if best is None or distance < best[0]:
            best = (distance, image)
    return best[1]


def captures(samples, series, extension):
    folder = os.path.join(samples, "series", series)
    names = sorted((n for n in os.listdir(folder) if n.endswith(extension)),
                   key=lambda n: int(n[len(series) + 1:-len(extension)]))
    return [os.path.join(folder, n) for n in names]


def prepare(folder, samples):
    pictures = []
    for scene in SCENES:
        image = nearest_third(captures(samples, f"{scene}-tiff16", ".tif"), hdrio.read_tiff)
        pictures.append((scene, np.clip(np.round(image.astype(np.float64) / 257.0), 0, 255).astype(np.uint8)))
    pictures.append(("forest-12mp-jpeg", nearest_third(captures(samples, "forest-12mp", ".jpg"), djpeg)))
    pictures.append(("courtyard-jpeg", nearest_third(captures(samples, "courtyard-jpeg", ".jpg"), djpeg)))
    sunrise = dict(pictures)["sunrise"]
    source, camera = os.path.join(folder, "camera.ppm"), os.path.join(folder, "camera.jpg")
    with open(source, "wb") as out:
        out.write(ppm(sunrise))
    cjpeg(source, 92, True, camera)
    pictures.append(("sunrise-q92-jpeg", djpeg(camera)))
    os.remove(source)
    os.remove(camera)
    with open(os.path.join(folder, "jpeg-pictures.txt"), "w") as listed:
        for name, image in pictures:
            np.ascontiguousarray(image).tofile(os.path.join(folder, f"jpeg-{name}.raw"))
            listed.write(f"{name} {image.shape[1]} {image.shape[0]}\n")


def shown(value, spec):
    return "-" if value is None else format(value, spec)


def at_size(curve, size):
    """cjpeg's PSNR at a file size, over its (size, PSNR) points."""
    sizes = np.log([point[0] for point in curve])
    if not sizes[0] <= np.log(size) <= sizes[-1]:
        return None
    return float(np.interp(np.log(size), sizes, [point[1] for point in curve]))


def size_at(curve, quality, quality_db):
    """cjpeg's file size at a PSNR, interpolated between the neighbouring
    qualities that bracket it, walking from the quality given (a picture
    that was a JPEG peaks at its own quality, so further away the same PSNR
    comes back at other sizes); None past its curve's ends."""
    points = sorted(curve, key=lambda point: point[2])
    at = next(k for k, point in enumerate(points) if point[2] == quality)
    step = -1 if points[at][1] >= quality_db else 1
    while 0 <= at + step < len(points):
        (near, far) = (points[at], points[at + step])
        if min(near[1], far[1]) <= quality_db <= max(near[1], far[1]) and near[1] != far[1]:
            share = (quality_db - near[1]) / (far[1] - near[1])
            return float(np.exp(np.log(near[0]) + share * (np.log(far[0]) - np.log(near[0]))))
        at += step
    return None


def compare(folder, ours_lines):
    ours = {}
    sizes = {}
    with open(os.path.join(folder, "jpeg-pictures.txt")) as listed:
        for line in listed:
            name, width, height = line.split()
            sizes[name] = (int(width), int(height))
    with open(ours_lines) as lines:
        for line in lines:
            parts = line.split()
            if parts[:1] == ["jpeg"] and len(parts) == 4:
                ours.setdefault(parts[1], []).append((int(parts[2]), int(parts[3])))
    print(f"jpeg: ours beside {subprocess.run(['cjpeg', '-version'], capture_output=True, text=True).stderr.strip()}"
          ", same quality and sampling, both decoded by djpeg", flush=True)
    worst_all = None
    for name, (width, height) in sizes.items():
        if name not in ours:
            print(f"jpeg {name}: no files of ours")
            continue
        image = np.fromfile(os.path.join(folder, f"jpeg-{name}.raw"), np.uint8).reshape(height, width, 3)
        source = os.path.join(folder, "reference.ppm")
        with open(source, "wb") as out:
            out.write(ppm(image))
        print(f"== jpeg {name} {width} x {height}", flush=True)
        # cjpeg's curve in each sampling, a little past where ours switches.
        curves = {True: [], False: []}
        target = os.path.join(folder, "reference.jpg")
        for halved, qualities in ((True, range(40, 96)), (False, range(85, 101))):
            for quality in qualities:
                cjpeg(source, quality, halved, target)
                curves[halved].append((os.path.getsize(target), psnr(image, djpeg(target)), quality))
        for curve in curves.values():
            curve.sort()
        worst = None
        for quality, size in sorted(ours[name]):
            path = os.path.join(folder, f"jpeg-{name}-{quality}.jpg")
            mine = psnr(image, djpeg(path))
            curve = curves[quality <= 90]
            same_quality = next(point for point in curve if point[2] == quality)
            reference = at_size(curve, size)
            gap = mine - reference if reference is not None else None
            cjpeg_size = size_at(curve, quality, mine)
            print(f"jpeg {name} q{quality} ours {size} {mine:.2f} cjpeg {same_quality[0]} {same_quality[1]:.2f} "
                  f"same-size {shown(reference, '.2f')} gap {shown(gap, '+.2f')} "
                  f"size-at-same-psnr {shown(size / cjpeg_size if cjpeg_size else None, '.3f')}", flush=True)
            if gap is not None and (worst is None or gap < worst[0]):
                worst = (gap, quality)
        os.remove(source)
        os.remove(target)
        if worst:
            print(f"jpeg-worst {name} gap {worst[0]:+.2f} at q{worst[1]}", flush=True)
            if worst_all is None or worst[0] < worst_all[0]:
                worst_all = (worst[0], worst[1], name)
    if worst_all:
        print(f"jpeg-worst all gap {worst_all[0]:+.2f} at q{worst_all[1]} {worst_all[2]}", flush=True)


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "prepare":
        prepare(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 4 and sys.argv[1] == "compare":
        compare(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)
