"""Tests of the scorer, the image files it reads and the sample data.

    HELIO_SAMPLES_DIR=build/samples samples_test.py

Without HELIO_SAMPLES_DIR the tests of the made data are skipped; the test
command always names the folder it made.
"""

import json
import os
import struct
import subprocess
import sys
import tempfile
import unittest

import numpy as np

import hdrio
import score

SAMPLES = os.environ.get("HELIO_SAMPLES_DIR", "")


def scene(h=48, w=64, seed=1):
    """A small HDR image spanning about 16 stops."""
    rng = np.random.default_rng(seed)
    return np.exp2(rng.uniform(-8, 8, (h, w, 3))).astype(np.float32)


class ScoreTest(unittest.TestCase):
    def test_known_distortions_give_their_figures(self):
        truth = scene()
        h, w = truth.shape[:2]
        checker = ((np.arange(h)[:, None] + np.arange(w)) % 2 == 0)[..., None]
        fifth = (np.arange(h * w).reshape(h, w) % 5 == 0)[..., None]
        cases = [
            # name, merged, expected median, expected p90
            ("truth itself", truth, 0.0, 0.0),
            ("global scale", truth * 5.0, 0.0, 0.0),
            ("half up, half down 0.1", truth * np.where(checker, np.exp(0.1), np.exp(-0.1)), 0.1, 0.1),
            ("a fifth brighter by 0.5", truth * np.where(fifth, np.exp(0.5), 1.0), 0.0, 0.5),
            ("grey merge of the luminance", (truth @ hdrio.REC709)[..., None], 0.0, 0.0),
        ]
        for name, merged, median, p90 in cases:
            with self.subTest(name):
                got = score.score(merged.astype(np.float32), truth)
                self.assertAlmostEqual(got[0], median, places=5)
                self.assertAlmostEqual(got[1], p90, places=5)
                self.assertEqual(got[2], h * w)

    def test_mask_and_bad_pixels(self):
        truth = scene()
        merged = truth.copy()
        merged[:, :8] = np.nan  # outside the mask: ignored
        mask = np.full(truth.shape[:2], 255, np.uint8)
        mask[:, :8] = 0
        self.assertEqual(score.score(merged, truth, mask)[:3], (0.0, 0.0, truth.shape[0] * (truth.shape[1] - 8)))

        # Inside the scored area, merged pixels without a positive
        # luminance are the worst error, never dropped.
        merged = truth.copy()
        merged[:10] = 0.0
        median, p90, _, _ = score.score(merged, truth)
        self.assertEqual(median, 0.0)
        self.assertEqual(p90, np.inf)

        # Truth pixels without a positive luminance are not scored.
        zeroed = truth.copy()
        zeroed[0] = 0.0
        self.assertEqual(score.score(truth, zeroed)[2], truth.shape[0] * truth.shape[1] - truth.shape[1])

    def test_cannot_compare(self):
        truth = scene()
        cases = [
            ("other size", truth[:-1], truth, None, "merged image is 64 x 47, truth 64 x 48"),
            ("mask of other size", truth, truth, np.ones((2, 2), np.uint8), "mask and truth differ in size"),
            ("empty mask", truth, truth, np.zeros(truth.shape[:2], np.uint8), "no pixel to score"),
            ("black merge", truth * 0, truth, None, "no merged pixel has a positive luminance"),
        ]
        for name, merged, t, mask, message in cases:
            with self.subTest(name), self.assertRaises(ValueError) as caught:
                score.score(merged, t, mask)
            self.assertEqual(str(caught.exception), message)


class FilesTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def path(self, name):
        return os.path.join(self.folder.name, name)

    def run_score(self, *args):
        return subprocess.run([sys.executable, os.path.join(os.path.dirname(__file__), "score.py"), *args],
                              capture_output=True, text=True)

    def test_every_layout_reads_back_the_same_pixels(self):
        # Rows of a PFM file run bottom to top, of a TIFF top to bottom: an
        # image that is not symmetric shows a reader that forgets either.
        image = scene(5, 7)
        writers = [
            ("le.pfm", lambda p: hdrio.write_pfm(p, image)),
            ("be.pfm", lambda p: hdrio.write_pfm(p, image, big_endian=True)),
            ("float.tif", lambda p: hdrio.write_tiff(p, image)),
        ]
        for name, write in writers:
            with self.subTest(name):
                write(self.path(name))
                np.testing.assert_array_equal(hdrio.read_image(self.path(name)), image)
        levels = (np.arange(5 * 7 * 3).reshape(5, 7, 3) * 1000).astype(np.uint16)
        hdrio.write_tiff(self.path("16.tif"), levels)
        np.testing.assert_array_equal(hdrio.read_tiff(self.path("16.tif")), levels)
        mask = np.arange(35).reshape(5, 7) % 3 == 0
        hdrio.write_pgm(self.path("m.pgm"), mask)
        np.testing.assert_array_equal(hdrio.read_pgm(self.path("m.pgm")), np.where(mask, 255, 0))

    def test_command_line_on_a_series_folder(self):
        truth = scene()
        series = self.path("series")
        os.mkdir(series)
        hdrio.write_pfm(os.path.join(series, "radiance.pfm"), truth)
        covered = np.ones(truth.shape[:2], bool)
        covered[:, 0] = False
        hdrio.write_pgm(os.path.join(series, "covered.pgm"), covered)
        merged = truth * 3
        merged[:, 0] = 1e9  # uncovered: not scored
        hdrio.write_tiff(self.path("merged.tif"), merged)
        result = self.run_score(self.path("merged.tif"), series)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.split()[:6], ["median", "0.0000", "p90", "0.0000", "pixels", str(48 * 63)])

    def test_bad_files_are_refused_with_their_fault(self):
        hdrio.write_pfm(self.path("truth.pfm"), scene())
        with open(self.path("short.pfm"), "wb") as f:
            f.write(b"PF\n64 48\n-1\n" + b"\0" * 100)
        with open(self.path("text.pfm"), "wb") as f:
            f.write(b"hello\n")
        hdrio.write_tiff(self.path("lzw.tif"), scene(2, 2))
        with open(self.path("lzw.tif"), "r+b") as f:
            data = f.read().replace(struct.pack("<HHIH", 259, 3, 1, 1), struct.pack("<HHIH", 259, 3, 1, 5))
            f.seek(0)
            f.write(data)
        cases = [
            ("truncated", "short.pfm", "short.pfm: truncated"),
            ("not a PFM", "text.pfm", "text.pfm: not a PFM file"),
            ("compressed TIFF", "lzw.tif", "lzw.tif: compressed TIFF not supported"),
            ("missing", "none.pfm", "none.pfm: No such file or directory"),
            ("unknown type", "merged.png", "merged.png: unknown file type"),
        ]
        for name, merged, message in cases:
            with self.subTest(name):
                result = self.run_score(self.path(merged), self.path("truth.pfm"))
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stdout, "")
                self.assertTrue(result.stderr.startswith("score: "), result.stderr)
                self.assertTrue(result.stderr.rstrip().endswith(message), result.stderr)


@unittest.skipUnless(SAMPLES, "no sample data folder given")
class SampleDataTest(unittest.TestCase):
    """The made data agrees with itself: captures, times, shifts and response."""

    def series(self, name):
        folder = os.path.join(SAMPLES, "series", name)
        with open(os.path.join(folder, "series.json")) as f:
            return folder, json.load(f)

    def frame(self, folder, file):
        path = os.path.join(folder, file)
        if file.endswith(".jpg"):
            ppm = os.path.join(self.tmp.name, "frame.ppm")
            subprocess.run(["djpeg", "-pnm", "-outfile", ppm, path], check=True)
            return hdrio.read_pnm(ppm)
        return hdrio.read_tiff(path)

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)

    def oracle_merge(self, name):
        """Merges a series with its own truth: the response table, the times
        and the shifts. What it gets wrong, the data got wrong."""
        folder, info = self.series(name)
        table = np.loadtxt(os.path.join(folder, "response.txt"))[:, 1:]
        w, h = info["size"]
        total, weights = np.zeros((h, w, 3)), np.zeros((h, w, 3))
        for file, t, (dx, dy) in zip(info["files"], info["exposure_times"], info["shifts"]):
            levels = self.frame(folder, file)
            self.assertEqual(levels.shape, (h, w, 3), file)
            x = np.stack([table[levels[..., c], c] for c in range(3)], axis=-1)
            v = levels / float((1 << info["bits"]) - 1)
            weight = np.where((v > 0.02) & (v < 0.95), 1.0 - np.abs(2 * v - 1), 0.0)
            # Reference pixel (x, y) shows in this frame at (x - dx, y - dy).
            aligned = np.zeros((h, w, 3, 2))
            ys, xs = slice(max(dy, 0), h + min(dy, 0)), slice(max(dx, 0), w + min(dx, 0))
            fy, fx = slice(max(-dy, 0), h + min(-dy, 0)), slice(max(-dx, 0), w + min(-dx, 0))
            aligned[ys, xs, :, 0] = x[fy, fx] / (info["scene_gain"] * t)
            aligned[ys, xs, :, 1] = weight[fy, fx]
            total += aligned[..., 0] * aligned[..., 1]
            weights += aligned[..., 1]
        return np.where(weights > 0, total / np.maximum(weights, 1e-12), 0), folder

    def test_series_merge_back_to_their_truth(self):
        for name, median_limit, p90_limit in [
            ("studio-tiff16", 0.02, 0.06),
            ("courtyard-handheld", 0.03, 0.1),
            ("sunrise-handheld", 0.02, 0.06),
        ]:
            with self.subTest(name):
                merged, folder = self.oracle_merge(name)
                truth = hdrio.read_pfm(os.path.join(folder, "radiance.pfm"))
                median, p90, _, scale = score.score(merged, truth, hdrio.read_pgm(os.path.join(folder, "covered.pgm")))
                self.assertLess(median, median_limit)
                self.assertLess(p90, p90_limit)
                self.assertAlmostEqual(scale, 1.0, delta=0.05)

    def test_frames_carry_their_exposure_data(self):
        folder, info = self.series("courtyard-handheld")
        result = subprocess.run(["exiftool", "-j", "-n", "-ExposureTime", "-FNumber", "-ISO",
                                 *[os.path.join(folder, f) for f in info["files"]]],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        tags = json.loads(result.stdout)
        self.assertEqual([t["ExposureTime"] for t in tags], info["exposure_times"])
        self.assertEqual({(t["FNumber"], t["ISO"]) for t in tags}, {(info["fnumber"], info["iso"])})
        with open(os.path.join(folder, "inputs.txt")) as f:
            lines = f.read().splitlines()
        self.assertEqual([float(line.split(",")[2]) for line in lines], info["exposure_times"])

    def test_photographs_agree_in_every_layout(self):
        photos = os.path.join(SAMPLES, "photos")
        image = hdrio.read_pfm(os.path.join(photos, "night.pfm"))
        self.assertEqual(image.shape, (512, 1024, 3))
        np.testing.assert_array_equal(hdrio.read_pfm(os.path.join(photos, "night-be.pfm")), image)
        np.testing.assert_array_equal(hdrio.read_tiff(os.path.join(photos, "night.tif")), image)
        grey = hdrio.read_pfm(os.path.join(photos, "night-grey.pfm"))
        np.testing.assert_allclose(grey[..., 0], image @ hdrio.REC709, rtol=1e-6)


if __name__ == "__main__":
    unittest.main()
