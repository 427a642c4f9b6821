"""Shared fixtures: the project's pcxconv as the reference host, and pixels
of every kind of page as RGB arrays."""
import os
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest

REPO = Path(__file__).resolve().parents[2]
SAMPLES = REPO / "samples"
sys.path.insert(0, str(Path(__file__).resolve().parent))
sys.path.insert(0, str(REPO / "tests" / "tool"))  # peers.py, the other programs' writers


def pcxconv_path() -> str:
    chosen = os.environ.get("PCXCONV")
    if chosen:
        return chosen
    for folder in ("release", "tool"):
        path = REPO / os.environ.get("PCX_BUILD_ROOT", "build") / folder / "pcxconv"
        if path.exists():
            return str(path)
    pytest.skip("no pcxconv: build the project or set PCXCONV")


def parse_pnm(data: bytes):
    """The images of a stream of binary PBM, PGM and PPM files, as H x W x 3 arrays."""
    images = []
    at = 0
    while at < len(data):
        fields = []
        wanted = 3 if data[at:at + 2] == b"P4" else 4
        while len(fields) < wanted:
            while data[at:at + 1].isspace():
                at += 1
            if data[at:at + 1] == b"#":
                at = data.index(b"\n", at)
                continue
            end = at
            while end < len(data) and not data[end:end + 1].isspace():
                end += 1
            fields.append(data[at:end])
            at = end
        at += 1
        magic, width, height = fields[0], int(fields[1]), int(fields[2])
        if magic == b"P4":
            row = (width + 7) // 8
            bits = np.unpackbits(np.frombuffer(data, np.uint8, row * height, at).reshape(height, row), axis=1,
                                 count=width)
            rgb = np.repeat(((1 - bits) * 255).astype(np.uint8)[:, :, None], 3, axis=2)
            at += row * height
        elif magic == b"P5":
            grey = np.frombuffer(data, np.uint8, width * height, at).reshape(height, width)
            rgb = np.repeat(grey[:, :, None], 3, axis=2)
            at += width * height
        elif magic == b"P6":
            rgb = np.frombuffer(data, np.uint8, 3 * width * height, at).reshape(height, width, 3)
            at += 3 * width * height
        else:
            raise ValueError("not a binary PNM image")
        images.append(rgb)
    return images


@pytest.fixture(scope="session")
def pcxconv():
    path = pcxconv_path()

    def pages(file: Path, folder: Path):
        """pcxconv's pixels of every page, as RGB arrays, and its problem line (or '')."""
        out = folder / ("pnm-" + file.name)
        out.mkdir()
        result = subprocess.run([path, "convert", str(file), "--format", "pnm", "-q", "-o", str(out) + "/"],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        names = sorted(os.listdir(out), key=lambda n: int(n.rsplit("-", 1)[-1].split(".")[0])
                       if file.suffix == ".dcx" else 0)
        return [img for n in names for img in parse_pnm((out / n).read_bytes())], result.stderr.decode()

    return pages


def as_rgb(page) -> np.ndarray:
    """A pcxfilter page's pixels as the module's hosts show them, H x W x 3."""
    values = page.to_numpy(bilevel="grey")
    if values.ndim == 3:
        return values
    if page.kind == "palette":
        table = np.zeros((256, 3), np.uint8)
        table[:len(page.palette)] = page.palette
        return table[values]
    return np.repeat(values[:, :, None], 3, axis=2)


def pil_rgb(image) -> np.ndarray:
    return np.asarray(image.convert("RGB"))
