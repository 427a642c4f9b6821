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
    import peers  # the stage comparing other programs' decoders reads PNM the same way

    return [np.frombuffer(rgb, np.uint8).reshape(height, width, 3) for width, height, rgb in peers.parse_netpbm(data)]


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
