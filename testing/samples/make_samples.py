"""Makes the sample data from the decoded HDR photographs: the photographs in
every file layout the image-format stand-in reads, and exposure series of a
simulated camera with their truth. README.md beside this file lists them.

    make_samples.py DECODED_DIR OUT_DIR

DECODED_DIR holds <scene>.exr as exrmaketiled -z none writes them and the
original <scene>.orig.exr. Every random draw comes from a generator seeded
by the series name, so the data is the same on every run.
"""

import json
import os
import subprocess
import sys
import zlib
from concurrent.futures import ThreadPoolExecutor

import numpy as np

import hdrio

SCENES = ["courtyard", "forest", "night", "studio", "sunrise"]
REC709 = hdrio.REC709

# The simulated camera. Sensor exposure X is 1 at full well; the response of
# channel c maps it to a level v in [0, 1]:
#     v = log(1 + k_c * X^gamma_c) / log(1 + k_c)
# a log-shaped curve, near-linear at the foot and compressed towards the
# shoulder, and no polynomial. Noise is added to X before the response:
# shot noise of X * full_well electrons and Gaussian read noise.
CAMERA = {
    "k": [40.0, 60.0, 30.0],
    "gamma": [0.95, 1.0, 1.05],
    "full_well_electrons": 20000.0,
    "read_noise_electrons": 4.0,
    "fnumber": 8.0,
    "iso": 100,
    "jpeg_quality": 90,
}

# Exposure planning: the shortest exposure puts the scene's 99.9th
# percentile of the brightest channel at X = 0.9, the longest puts the 0.5th
# percentile of luminance at X = 0.02 or above.
TOP_X, FOOT_X = 0.9, 0.02
# A pixel is covered when its brightest channel stays below clipping in the
# shortest exposure and its luminance reaches FOOT_X in the longest.
CLIP_X = 0.98


def response(x, channel):
    k, g = CAMERA["k"][channel], CAMERA["gamma"][channel]
    return np.log1p(k * np.power(x, g)) / np.log1p(k)


def inverse_response(v, channel):
    k, g = CAMERA["k"][channel], CAMERA["gamma"][channel]
    return np.power(np.expm1(v * np.log1p(k)) / k, 1.0 / g)


def rng_for(name):
    return np.random.default_rng(zlib.crc32(name.encode()))


def capture(radiance, exposure, bits, rng):
    """One frame: levels of the given bit depth for radiance * exposure."""
    x = radiance * np.float32(exposure)
    fw = CAMERA["full_well_electrons"]
    sigma = np.sqrt(np.maximum(x, 0) / fw + (CAMERA["read_noise_electrons"] / fw) ** 2)
    x = x + sigma * rng.standard_normal(x.shape, dtype=np.float32)
    np.clip(x, 0, 1, out=x)
    top = (1 << bits) - 1
    levels = np.empty(x.shape, np.uint8 if bits == 8 else np.uint16)
    for c in range(3):
        levels[..., c] = np.rint(response(x[..., c], c) * top)
    return levels


def plan_exposures(radiance, count=None):
    """Exposure times (seconds, powers of two), the step factor and the
    scene gain, so that the series covers the scene as TOP_X and FOOT_X say."""
    hi = np.percentile(radiance.max(axis=-1), 99.9)
    lo = max(np.percentile(radiance @ REC709, 0.5), hi * 2.0 ** -24)
    stops = np.log2((hi / TOP_X) / (lo / FOOT_X))
    if count is None:
        step = 1 if stops <= 8 else 2
        count = int(np.clip(np.ceil(stops / step) + 1, 3, 9))
    else:
        step = 1 if stops <= count - 1 else 2
    # Times around 1/64 s in the middle of the series.
    first = -6 - step * (count - 1) // 2
    times = [2.0 ** (first + step * i) for i in range(count)]
    gain = TOP_X / (hi * times[0])
    return times, 2 ** step, gain


def covered_by_range(radiance, gain, times):
    shortest = radiance.max(axis=-1) * gain * times[0] < CLIP_X
    longest = (radiance @ REC709) * gain * times[-1] >= FOOT_X
    return shortest & longest


def write_response(path, bits):
    levels = np.arange(1 << bits)
    v = levels / float((1 << bits) - 1)
    table = np.stack([inverse_response(v, c) for c in range(3)], axis=-1)
    with open(path, "w") as f:
        f.write("# level, then per channel (red green blue) the sensor exposure X\n"
                "# (1 = full well) whose noise-free capture gives that level\n")
        for level, row in zip(levels, table):
            f.write(f"{level} {row[0]:.9g} {row[1]:.9g} {row[2]:.9g}\n")


def save_frame(path, levels):
    if path.endswith(".jpg"):
        h, w, _ = levels.shape
        ppm = f"P6\n{w} {h}\n255\n".encode("ascii") + levels.tobytes()
        with open(path, "wb") as f:
            subprocess.run(["cjpeg", "-quality", str(CAMERA["jpeg_quality"])],
                           input=ppm, stdout=f, check=True)
    else:
        hdrio.write_tiff(path, levels)


def exposure_text(t):
    return f"1/{round(1 / t)}" if t < 1 else f"{t:g}"


def make_series(out, name, radiance, fmt, times=None, step=None, gain=None,
                shifts=None, window=None, mover=None):
    """One series in OUT/NAME. `radiance` is the scene; `window` (x, y, w, h)
    crops every frame from it at the frame's shift; `mover` (radius, radiance
    RGB, centres) paints a disc that moves between the frames."""
    folder = os.path.join(out, name)
    os.makedirs(folder, exist_ok=True)
    if times is None:
        times, step, gain = plan_exposures(radiance)
    count = len(times)
    bits = 8 if fmt == "jpg" else 16
    h, w = radiance.shape[:2]
    wx, wy, ww, wh = window or (0, 0, w, h)
    shifts = shifts or [(0, 0)] * count
    truth = radiance[wy:wy + wh, wx:wx + ww]
    covered = covered_by_range(truth, gain, times)
    # A reference pixel (x, y) shows in frame i at (x - dx, y - dy).
    for dx, dy in shifts:
        covered[:, :max(dx, 0)] = False
        covered[:, ww + min(dx, 0):] = False
        covered[:max(dy, 0), :] = False
        covered[wh + min(dy, 0):, :] = False

    frames, masks = [], []
    yy, xx = np.ogrid[0:wh, 0:ww]
    for i, (t, (dx, dy)) in enumerate(zip(times, shifts)):
        scene = radiance[wy + dy:wy + dy + wh, wx + dx:wx + dx + ww]
        if mover:
            radius, colour, centres = mover
            cx, cy = centres[i]
            disc = (xx - cx) ** 2 + (yy - cy) ** 2 <= radius * radius
            scene = np.where(disc[..., None], np.asarray(colour, np.float32), scene)
            masks.append(disc)
        frames.append((f"{name}-{i + 1}.{fmt}", scene, t))

    def shoot(frame):
        file, scene, t = frame
        save_frame(os.path.join(folder, file), capture(scene, gain * t, bits, rng_for(name + file)))

    with ThreadPoolExecutor(max_workers=min(4, os.cpu_count() or 1)) as pool:
        list(pool.map(shoot, frames))

    if masks:
        moving = np.logical_or.reduce(masks)
        covered &= ~moving
        hdrio.write_pgm(os.path.join(folder, "moving.pgm"), moving)
        for i, mask in enumerate(masks):
            hdrio.write_pgm(os.path.join(folder, f"object-{i + 1}.pgm"), mask)
    hdrio.write_pfm(os.path.join(folder, "radiance.pfm"), truth)
    hdrio.write_pgm(os.path.join(folder, "covered.pgm"), covered)
    write_response(os.path.join(folder, "response.txt"), bits)
    with open(os.path.join(folder, "inputs.txt"), "w") as f:
        for file, _, t in frames:
            f.write(f"{file},{CAMERA['fnumber']:g},{t:.10g},0\n")
    info = {
        "series": name,
        "size": [ww, wh],
        "bits": bits,
        "files": [file for file, _, _ in frames],
        "exposure_times": times,
        "exposure_step": step,
        "fnumber": CAMERA["fnumber"],
        "iso": CAMERA["iso"],
        "scene_gain": gain,
        "shifts": [list(s) for s in shifts],
        "camera": CAMERA,
        "covered_fraction": round(float(covered.mean()), 4),
    }
    if mover:
        info["object"] = {"radius": mover[0], "radiance": list(mover[1]),
                          "centres": [list(c) for c in mover[2]]}
    with open(os.path.join(folder, "series.json"), "w") as f:
        json.dump(info, f, indent=1)
    return [(os.path.join(folder, file), t) for file, _, t in frames]


def upsample(image, width, height):
    """Bilinear resampling with pixel centres aligned."""
    h, w = image.shape[:2]

    def axis(n_out, n_in):
        pos = np.clip((np.arange(n_out) + 0.5) * n_in / n_out - 0.5, 0, n_in - 1)
        i0 = np.minimum(pos.astype(np.int64), n_in - 2)
        return i0, (pos - i0).astype(np.float32)

    y0, fy = axis(height, h)
    x0, fx = axis(width, w)
    rows = image[y0] * (1 - fy)[:, None, None] + image[y0 + 1] * fy[:, None, None]
    return rows[:, x0] * (1 - fx)[None, :, None] + rows[:, x0 + 1] * fx[None, :, None]


def write_photographs(decoded, out):
    folder = os.path.join(out, "photos")
    os.makedirs(folder, exist_ok=True)
    photos = {}
    for scene in SCENES:
        image = hdrio.read_exr_tiled_uncompressed(os.path.join(decoded, scene + ".exr"))
        photos[scene] = image
        base = os.path.join(folder, scene)
        hdrio.write_pfm(base + ".pfm", image)
        hdrio.write_pfm(base + "-be.pfm", image, big_endian=True)
        hdrio.write_pfm(base + "-grey.pfm", image @ REC709)
        hdrio.write_tiff(base + ".tif", image)
        with open(os.path.join(decoded, scene + ".orig.exr"), "rb") as src, \
                open(base + ".exr", "wb") as dst:
            dst.write(src.read())
    return photos


def main(decoded, out):
    photos = write_photographs(decoded, out)
    series = os.path.join(out, "series")
    exif = []
    # Negative samples of the decoded photographs are compression noise.
    scenes = {s: np.maximum(p, 0) for s, p in photos.items()}
    for scene in SCENES:
        for fmt, suffix in (("jpg", "jpeg"), ("tif", "tiff16")):
            exif += make_series(series, f"{scene}-{suffix}", scenes[scene], fmt)

    # Hand-held: every frame is a 960 x 480 window of the photograph, the
    # last (longest) one at (32, 16), the others moved by up to 12 pixels.
    for scene, fmt in (("courtyard", "jpg"), ("sunrise", "tif")):
        name = f"{scene}-handheld"
        times, step, gain = plan_exposures(scenes[scene])
        rng = rng_for(name)
        shifts = [tuple(int(v) for v in rng.integers(-12, 13, 2)) for _ in times[:-1]] + [(0, 0)]
        exif += make_series(series, name, scenes[scene], fmt, times, step, gain,
                            shifts=shifts, window=(32, 16, 960, 480))

    # A moving object: an orange disc crossing the courtyard, one position
    # per frame, never overlapping itself.
    name = "courtyard-moving"
    scene = scenes["courtyard"]
    times, step, gain = plan_exposures(scene)
    level = float(np.median(scene @ REC709)) * 4
    centres = [(int(150 + i * 700 / (len(times) - 1)), 330) for i in range(len(times))]
    exif += make_series(series, name, scene, "jpg", times, step, gain,
                        mover=(28, (level * 1.6, level * 0.8, level * 0.3), centres))

    # Timing: six 4000 x 3000 exposures of a 4:3 window of the forest,
    # upsampled.
    big = upsample(scenes["forest"][16:496, 192:832], 4000, 3000)
    times, step, gain = plan_exposures(big, count=6)
    exif += make_series(series, "forest-12mp", big, "jpg", times, step, gain)

    args = []
    for path, t in exif:
        args += ["-q", f"-ExposureTime={exposure_text(t)}", f"-FNumber={CAMERA['fnumber']:g}",
                 f"-ISO={CAMERA['iso']}", "-overwrite_original", path, "-execute"]
    subprocess.run(["exiftool", "-@", "-"], input="\n".join(args).encode(), check=True)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: make_samples.py DECODED_DIR OUT_DIR")
    main(sys.argv[1], sys.argv[2])
