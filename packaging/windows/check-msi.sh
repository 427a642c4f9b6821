#!/usr/bin/env bash
# packaging/windows/check-msi.sh WINDOWS-BUILD LINUX-PCXCONV: the installer
# scripts/build-msi makes of WINDOWS-BUILD, under wine in a prefix of its own
# that is made and removed here.  msiexec installs it quietly: the files are
# in Program Files\pcxfilter, the codec's keys are registry.txt's with the
# installed DLL, and a WIC client that sits apart from every build reads the
# samples through the installed codec with the Linux pcxconv's pixels; the
# PATH stays as it was.  Installed with ADDTOPATH=1, the PATH holds the bin
# folder and cmd finds pcxconv through it.  Each removal leaves the registry
# keys, the PATH and Program Files as they were before.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
windows="$(cd "$1" && pwd)"
linux="$(realpath "$2")"
wic_tests="$root/plugins/wic/tests"

work="$(mktemp -d "${TMPDIR:-/tmp}/pcxmsi-check.XXXXXX")"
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

msi="$work/pcxfilter.msi"
"$root/scripts/build-msi" "$windows" "$msi" > /dev/null
product="$(msiinfo export "$msi" Property | tr -d '\r' | sed -n 's/^ProductCode\t//p')"
timeout 300 wine wineboot --init > "$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log"; fail "no wine prefix"; }

programs="$work/prefix/drive_c/Program Files"
bin_windows='C:\Program Files\pcxfilter\bin\'
environment='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment'
. "$wic_tests/wic-registry.sh"
uninstall_entry="HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$product"
# What a removal must leave as it found it: the codec's keys, the product's
# entry among the installed programs, the PATH and Program Files.
state() {
  wic_registry "${bin_windows}pcxwic.dll"
  if bounded reg query "$uninstall_entry" /s > "$work/entry.txt" 2>&1
  then tr -d '\r' < "$work/entry.txt"; else echo "absent: the product's entry"; fi
  system_path
  (cd "$programs" && find . | sort)
}
system_path() { bounded reg query "$environment" /v Path | tr -d '\r' | sed -n 's/^ *Path *REG[_A-Z]* *//p'; }

install() {
  local status=0
  bounded msiexec /i "$(winepath -w "$msi")" /qn "$@" > "$work/msiexec.log" 2>&1 || status=$?
  [[ $status == 0 ]] || { cat "$work/msiexec.log"; fail "msiexec /i ${*:-without properties} ended with $status"; }
  bounded reg query "$uninstall_entry" > /dev/null || fail "installed, the product is not among the installed programs"
}
remove() {
  local status=0
  bounded msiexec /x "$(winepath -w "$msi")" /qn > "$work/msiexec.log" 2>&1 || status=$?
  [[ $status == 0 ]] || { cat "$work/msiexec.log"; fail "msiexec /x ended with $status"; }
  state > "$work/after.txt"
  diff -u "$work/before.txt" "$work/after.txt" || fail "removing the package $1 leaves the registry or Program Files otherwise"
}

# What another program keeps for .pcx, which the removal leaves.
bounded reg add 'HKLM\Software\Classes\.pcx' /ve /d OtherViewer.Picture /f > /dev/null
state > "$work/before.txt"

install
for file in bin/pcxfilter.dll bin/pcxhostcore.dll bin/pcxpages.dll bin/pcxwic.dll bin/pcxconv.exe \
    README.md CHANGELOG.md; do
  [[ -s "$programs/pcxfilter/$file" ]] || fail "not installed: Program Files\\pcxfilter\\${file//\//\\}"
done
wic_registry "${bin_windows}pcxwic.dll" > "$work/registered.txt"
diff -u "$wic_tests/registry.txt" "$work/registered.txt" || fail "the installed codec's keys are not those registering writes"
[[ "$(system_path)" != *pcxfilter* ]] || fail "installed without ADDTOPATH=1, the PATH holds the folder: $(system_path)"

# The client alone in a folder of its own, with no build's DLL beside it nor
# on the PATH: WIC loads the installed codec, which finds its DLLs beside
# itself.
shopt -s nullglob
samples=("$root"/samples/*.pcx "$root"/samples/*.dcx "$root"/samples/*.snap)
mkdir -p "$work/client" "$work/linux" "$work/wic"
cp "$windows/bin/wic_client.exe" "$work/client/"
"$linux" convert -q --format pnm -o "$work/linux/" "${samples[@]}"
bounded "$work/client/wic_client.exe" "$(winepath -w "$work/wic")" "${samples[@]}" | tr -d '\r' > "$work/report.txt" ||
  { cat "$work/report.txt"; fail "wic_client did not read every sample through the installed codec"; }
[[ "$(grep -c 'container pcxfilter' "$work/report.txt")" == "${#samples[@]}" ]] ||
  { cat "$work/report.txt"; fail "not every sample went to the installed codec"; }
python3 "$wic_tests/wic_files.py" compare "$work/linux" "$work/wic" || fail "the installed codec decodes other pixels than pcxconv"
remove "installed without ADDTOPATH"

install ADDTOPATH=1
[[ "$(system_path)" == "$bin_windows;"* ]] || fail "installed with ADDTOPATH=1, the PATH does not start with the folder: $(system_path)"
version="$(cd "$work" && bounded cmd /c pcxconv --version 2>&1 | tr -d '\r')" ||
  fail "cmd does not find pcxconv through the PATH: $version"
[[ "$version" == "$("$linux" --version)" ]] || fail "pcxconv --version through the PATH says: $version"
remove "installed with ADDTOPATH=1"
echo "pcxfilter.msi under wine: installed into Program Files with the codec's keys, ${#samples[@]} samples read through the installed codec as pcxconv writes them; with ADDTOPATH=1 pcxconv on the PATH; removed without a trace either way"
