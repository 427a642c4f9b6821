# The Python package: installed offline into a virtual environment over
# Debian's Python (with its NumPy, Pillow and pytest), then its tests against
# the release build's module and pcxconv, bounded in time.
set -euo pipefail
root="${PCX_BUILD_ROOT:-build}"
scripts/build release
# Absolute, as a relative build root is taken from the top of the tree.
root="$(realpath -m "$root")"
venv="$root/python-venv"
rm -rf "$venv" "$root/python-package"
/usr/bin/python3 -m venv --system-site-packages "$venv"
# A copy, so that the build leaves nothing in the source tree.
cp -r python "$root/python-package"
timeout 300 "$venv/bin/pip" install --quiet --no-build-isolation --no-index "$root/python-package"
export PCXFILTER_MODULE="$root/release/libpcxfilter.so.1" PCXCONV="$root/release/pcxconv"
(cd "$root" && "$venv/bin/python" -c "import pcxfilter; print('pcxfilter', pcxfilter.__version__, 'from', pcxfilter.__file__)")
timeout 600 "$venv/bin/python" -m pytest -q -p no:cacheprovider python/tests
