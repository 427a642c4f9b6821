#!/usr/bin/env bash
# plugins/wic/tests/check-wic.sh WINDOWS-BUILD LINUX-PCXCONV: the WIC codec
# under wine, in a wine prefix of its own that is made and removed here.
# regsvr32 registers pcxwic.dll and unregisters it, and the registry holds
# exactly registry.txt between and what it held before afterwards (a value
# another program keeps in .pcx stays); through WIC's factory, which picks
# the decoder by its patterns, wic_client reads every sample and every page
# of a 20-page DCX, whole, in rectangles and converted to 32bppBGRA, with
# the pixels the Linux pcxconv writes; a PNG file still goes to WIC's own
# decoder; a cut header and a DCX directory running past the end are
# refused with an error.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
windows="$(cd "$1" && pwd)"
linux="$(realpath "$2")"
client="$windows/bin/wic_client.exe"

work="$(mktemp -d "${TMPDIR:-/tmp}/pcxwic.XXXXXX")"
. "$root/scripts/wine-env" "$work/prefix"
cleanup() {
  wineserver --kill 2> /dev/null || true
  wineserver --wait 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
# Every wine process is bounded in time: a hung one fails the test.
bounded() { timeout 120 wine "$@" < /dev/null; }

timeout 300 wine wineboot --init > "$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log"; fail "no wine prefix"; }

. "$here/wic-registry.sh"
dll="$(winepath -w "$windows/bin/pcxwic.dll")"
registry() { wic_registry "$dll"; }

# What another program keeps for .pcx, which unregistering leaves.
bounded reg add 'HKLM\Software\Classes\.pcx' /ve /d OtherViewer.Picture /f > /dev/null
registry > "$work/before.txt"
bounded regsvr32 /s "$dll" || fail "regsvr32 /s pcxwic.dll ended with $?"
registry > "$work/registered.txt"
diff -u "$here/registry.txt" "$work/registered.txt" || fail "the registry does not hold what registering writes"

# The samples and a DCX of 20 pages, as pcxconv writes them and as WIC
# decodes them.
shopt -s nullglob
samples=("$root"/samples/*.pcx "$root"/samples/*.dcx "$root"/samples/*.snap)
pcx=("$root"/samples/*.pcx)
pages=()
for ((i = 0; i < 20; ++i)); do pages+=("${pcx[i % ${#pcx[@]}]}"); done
python3 "$here/wic_files.py" dcx "$work/twenty.dcx" "${pages[@]}"
mkdir -p "$work/linux" "$work/wic"
"$linux" convert -q --format pnm -o "$work/linux/" "${samples[@]}" "$work/twenty.dcx"
bounded "$client" "$(winepath -w "$work/wic")" "${samples[@]}" "$work/twenty.dcx" | tr -d '\r' > "$work/report.txt" ||
  { cat "$work/report.txt"; fail "wic_client did not read every file"; }
grep -q '^.*/twenty.dcx: container pcxfilter, 20 frames$' "$work/report.txt" || fail "the DCX does not have 20 frames"
[[ "$(grep -c 'container pcxfilter' "$work/report.txt")" == $((${#samples[@]} + 1)) ]] ||
  { cat "$work/report.txt"; fail "not every file went to the codec"; }
python3 "$here/wic_files.py" compare "$work/linux" "$work/wic" || fail "WIC decodes other pixels than pcxconv"

# PNG files are WIC's own codec's still.
mkdir -p "$work/png" "$work/linux-png" "$work/wic-png"
"$linux" convert -q -o "$work/png/" "$root/samples/rings.pcx" "$root/samples/photo.pcx"
"$linux" convert -q --format pnm -o "$work/linux-png/" "$root/samples/rings.pcx" "$root/samples/photo.pcx"
bounded "$client" "$(winepath -w "$work/wic-png")" "$work/png/rings.png" "$work/png/photo.png" | tr -d '\r' > "$work/png.txt" ||
  { cat "$work/png.txt"; fail "wic_client did not read the PNG files"; }
[[ "$(grep -c 'container png' "$work/png.txt")" == 2 ]] || { cat "$work/png.txt"; fail "a PNG file went to another codec"; }
python3 "$here/wic_files.py" compare "$work/linux-png" "$work/wic-png" || fail "WIC decodes the PNG files otherwise"

# Hostile files: a header cut short, a DCX directory that runs past the end.
head -c 60 "$root/samples/rings.pcx" > "$work/cut-header.pcx"
printf '\xb1\x68\xde\x3a\x00\x10\x00\x00\x80\x00' > "$work/cut-directory.dcx"
bounded "$client" --refuse "$work/cut-header.pcx" "$work/cut-directory.dcx" | tr -d '\r' > "$work/refused.txt" ||
  { cat "$work/refused.txt"; fail "a hostile file was not refused"; }
cat "$work/refused.txt"

bounded regsvr32 /u /s "$dll" || fail "regsvr32 /u /s pcxwic.dll ended with $?"
registry > "$work/after.txt"
diff -u "$work/before.txt" "$work/after.txt" || fail "unregistering leaves the registry otherwise than it was"
echo "pcxwic.dll under wine: registered and unregistered key by key; ${#samples[@]} samples and 20 DCX pages decoded through WIC as pcxconv writes them; PNG left to WIC; hostile files refused"
