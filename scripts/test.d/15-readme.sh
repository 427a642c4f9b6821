# The README's main command as a new user runs it, twice (a second run
# rebuilds nothing and writes the same files), and every configure preset:
# each is named in the README and configures, and those no other stage
# builds are built here (tool by the main command; install whole;
# bench-release, the release build scripts/bench times, for its programs).
set -euo pipefail
root="${PCX_BUILD_ROOT:-build}"
log="$root/readme"
mkdir -p "$log"
rm -rf out/samples
for run in first second; do
  timeout 900 bash scripts/convert-samples > "$log/main-command-$run.log" 2>&1 ||
    { echo "the README's main command failed ($run run)"; cat "$log/main-command-$run.log"; exit 1; }
done
# One output for each page of the samples.
pages=$("$root/tool/pcxconv" info --json samples/*.pcx samples/*.dcx samples/*.snap 2>/dev/null |
  python3 -c 'import json, sys; print(sum(len(f["pages"]) for f in json.load(sys.stdin)["files"]))')
written=$(ls out/samples | wc -l)
[[ $written -eq $pages ]] ||
  { echo "the main command wrote $written files for $pages pages"; cat "$log/main-command-second.log"; exit 1; }

for preset in $(cmake --list-presets | sed -n 's/^ *"\([a-z-]*\)".*/\1/p'); do
  grep -q "\`$preset\`" README.md || { echo "the README does not name the preset $preset"; exit 1; }
  cmake --preset "$preset" -B "$root/presets/$preset" > "$log/configure-$preset.log" 2>&1 ||
    { echo "the preset $preset does not configure"; cat "$log/configure-$preset.log"; exit 1; }
done
rm -rf "$root/presets"
scripts/build install > "$log/install.log" 2>&1 || { cat "$log/install.log"; exit 1; }
scripts/build bench-release --target pcxconv --target bench_limit --target bench_libpng_default \
  > "$log/bench-release.log" 2>&1 || { cat "$log/bench-release.log"; exit 1; }
