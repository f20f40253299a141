"""Scores a merged HDR image against the truth of its series.

    score.py MERGED SERIES_DIR             # SERIES_DIR/radiance.pfm, covered.pgm
    score.py MERGED TRUTH [--mask MASK]    # any truth and mask files

Prints the median and the 90th percentile of |ln(L_merged * s / L_truth)|
over the scored pixels, L being Rec. 709 luminance and s the one global
scale that makes the median log ratio 0 (a merge knows radiance only up to
a factor). Scored pixels: inside the mask (by default every pixel) with a
positive, finite truth luminance. A merged pixel whose luminance is zero,
negative or not finite counts as the largest possible error. Exit status 0
with the figures, 1 with "score: <fault>" when the files cannot be compared.
"""

import argparse
import os
import sys

import numpy as np

import hdrio

def luminance(image):
    image = np.asarray(image, dtype=np.float64)
    if image.shape[-1] >= 3:
        return image[..., :3] @ hdrio.REC709.astype(np.float64)
    return image[..., 0]


def score(merged, truth, mask=None):
    """(median, 90th percentile, scored pixel count, scale) of the log
    luminance error; raises ValueError when nothing can be compared."""
    if merged.shape[:2] != truth.shape[:2]:
        raise ValueError(f"merged image is {merged.shape[1]} x {merged.shape[0]}, "
                         f"truth {truth.shape[1]} x {truth.shape[0]}")
    lm, lt = luminance(merged), luminance(truth)
    scored = np.isfinite(lt) & (lt > 0)
    if mask is not None:
        if mask.shape[:2] != truth.shape[:2]:
            raise ValueError("mask and truth differ in size")
        scored &= mask.reshape(truth.shape[:2]) != 0
    if not scored.any():
        raise ValueError("no pixel to score")
    with np.errstate(divide="ignore", invalid="ignore"):
        ratio = np.log(lm[scored]) - np.log(lt[scored])
    valid = np.isfinite(ratio)
    if not valid.any():
        raise ValueError("no merged pixel has a positive luminance")
    shift = np.median(ratio[valid])
    error = np.where(valid, np.abs(ratio - shift), np.inf)
    median, p90 = np.percentile(error, [50, 90], method="lower")
    return float(median), float(p90), int(scored.sum()), float(np.exp(-shift))


def main(argv):
    parser = argparse.ArgumentParser(description="Scores a merged HDR image against its truth.")
    parser.add_argument("merged")
    parser.add_argument("truth", help="truth image, or a series folder")
    parser.add_argument("--mask", help="8-bit PGM: pixels to score are non-zero")
    args = parser.parse_args(argv)
    truth_path, mask_path = args.truth, args.mask
    if os.path.isdir(truth_path):
        mask_path = mask_path or os.path.join(truth_path, "covered.pgm")
        truth_path = os.path.join(truth_path, "radiance.pfm")
    try:
        merged = hdrio.read_image(args.merged)
        truth = hdrio.read_image(truth_path)
        mask = hdrio.read_pgm(mask_path) if mask_path else None
        median, p90, count, scale = score(merged, truth, mask)
    except (hdrio.ImageFileError, ValueError) as e:
        print(f"score: {e}", file=sys.stderr)
        return 1
    print(f"median {median:.4f}  p90 {p90:.4f}  pixels {count}  scale {scale:.6g}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
