# pcxconv against other decoders: PCX and DCX files written by ImageMagick,
# netpbm and Pillow in every layout they write, decoded by the module and by
# pcxtoppm, ImageMagick and Pillow; the pixels must agree wherever the reason
# for a difference is not known and checked (tests/tool/peers.py).
set -euo pipefail
root="${PCX_BUILD_ROOT:-build}"
scripts/build release
/usr/bin/python3 tests/tool/peers.py "$root/release/pcxconv" "$root/peers"
# TIFF and PDF documents read by libtiff's tiffinfo, Pillow, qpdf and
# poppler, against pcxconv's PNG files of the same pages.
shopt -s nullglob
/usr/bin/python3 tests/tool/archive_check.py "$root/release/pcxconv" "$root/archive-check" \
  samples/*.pcx samples/*.dcx samples/*.snap
