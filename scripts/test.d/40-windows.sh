# Windows x86-64: the mingw-w64 cross build and its test suite under wine
# (the DLL's export and import tables among it), then the samples converted
# by the Windows pcxconv.exe, as PNM, PNG, TIFF and PDF, compared byte for
# byte with the Linux pcxconv (the documents read back as well), and the
# installed C example built and run alike.
set -euo pipefail
root="${PCX_BUILD_ROOT:-build}"
windows="$root/windows"

scripts/build-windows
prefix="$(cd "$windows" && pwd)/wine"
# One wineserver serves the whole run, so that the many wine processes the
# tests start at once do not race to start their own; none is left behind.
. scripts/wine-env "$prefix"
wineserver --persistent
# Its service processes are started now, away from the pipes through which
# ctest reads the tests' output (they would hold them open).
wine cmd /c exit < /dev/null > /dev/null 2>&1
trap 'wineserver --kill; wineserver --wait' EXIT
# A wine process can still fail to start under load, before the test program
# runs at all: the test preset runs a failing test once more.
ctest --preset windows --test-dir "$windows" -j "$(nproc)"

shopt -s nullglob
samples=(samples/*.pcx samples/*.dcx samples/*.snap)
if [[ ! -x "$windows/bin/pcxconv.exe" || ${#samples[@]} -eq 0 ]]; then
  echo "no pcxconv.exe or no samples yet: the conversions are not compared"
  exit 0
fi

# The Linux tool is the release build's (stage 10), built here when missing.
linux="$root/release/pcxconv"
[[ -x "$linux" ]] || scripts/build release > /dev/null

work="$windows/conversions"
rm -rf "$work"
mkdir -p "$work/linux" "$work/windows"
wine_run() { wine "$windows/bin/pcxconv.exe" "$@"; }
# Text goes out with CRLF line ends on Windows; images and the rest are bytes.
same_text() { cmp -s "$1" <(tr -d '\r' < "$2") || { echo "FAIL: $3 differs:"; diff "$1" <(tr -d '\r' < "$2"); exit 1; }; }

# pages_of SAMPLE: the PNG pages pcxconv.exe wrote of it (byte for byte the
# Linux pcxconv's), in page order.
pages_of() {
  local base
  base="$(basename "${1%.*}")"
  ls -v "$work/windows-png/$base".png "$work/windows-png/$base"-[0-9]*.png 2> /dev/null
}
same_pixels() { [[ "$(/usr/bin/compare -metric AE "$1" "$2" null: 2>&1)" == 0 ]] || { echo "FAIL: $2 has other pixels than $1"; exit 1; }; }

# TIFF and PDF documents, over libtiff and qpdf cross-built from the sources
# of the Debian versions the Linux pcxconv links: byte for byte the Linux
# pcxconv's in every compression (the writer hands libtiff lines, so its
# Deflate goes through zlib on both sides).  libtiff, qpdf and poppler read
# them back, and every page holds the pixels of the sample's PNG page.
check_documents() {
  local docs="$work/documents" form folder sample pages page tif pdf count
  for form in "tiff" "tiff --compression lzw" "tiff --compression none" "pdf"; do
    folder="$docs/${form// /}"
    mkdir -p "$folder/linux" "$folder/windows"
    # shellcheck disable=SC2086
    "$linux" convert -q -j 2 --format $form -o "$folder/linux/" "${samples[@]}"
    # shellcheck disable=SC2086
    wine_run convert -q -j 2 --format $form -o "$folder/windows/" "${samples[@]}"
    diff -r "$folder/linux" "$folder/windows" ||
      { echo "FAIL: pcxconv.exe --format $form writes other bytes than pcxconv"; exit 1; }
  done
  for sample in "${samples[@]}"; do
    mapfile -t pages < <(pages_of "$sample")
    tif="$docs/tiff/windows/$(basename "${sample%.*}").tif"
    pdf="$docs/pdf/windows/$(basename "${sample%.*}").pdf"
    if ! tiffinfo "$tif" > "$tif.info" 2> "$tif.err" || [[ -s "$tif.err" ]]; then
      echo "FAIL: tiffinfo does not accept $tif:"; cat "$tif.err"; exit 1
    fi
    count="$(grep -c '^TIFF Directory' "$tif.info")"
    [[ "$count" == "${#pages[@]}" ]] || { echo "FAIL: $tif has $count pages, not ${#pages[@]}"; exit 1; }
    qpdf --check "$pdf" > "$pdf.check" || { echo "FAIL: qpdf --check $pdf:"; cat "$pdf.check"; exit 1; }
    count="$(pdfimages -list "$pdf" | tail -n +3 | wc -l)"
    [[ "$count" == "${#pages[@]}" ]] || { echo "FAIL: $pdf has $count images, not ${#pages[@]}"; exit 1; }
    mkdir -p "$pdf.images" "$pdf.pages"
    pdfimages -png "$pdf" "$pdf.images/image"
    pdftoppm -r 12 -png "$pdf" "$pdf.pages/page" || { echo "FAIL: pdftoppm does not render $pdf"; exit 1; }
    count="$(find "$pdf.pages" -name '*.png' | wc -l)"
    [[ "$count" == "${#pages[@]}" ]] || { echo "FAIL: pdftoppm renders $count pages of $pdf, not ${#pages[@]}"; exit 1; }
    for page in "${!pages[@]}"; do
      same_pixels "${pages[$page]}" "${tif}[$page]"
      same_pixels "${pages[$page]}" "$(printf '%s/image-%03d.png' "$pdf.images" "$page")"
    done
  done
  echo "pcxconv.exe under wine: TIFF (deflate, lzw, none) and PDF byte for byte as pcxconv, read back page for page"
}

"$linux" convert -q -j 2 --format pnm -o "$work/linux/" "${samples[@]}"
wine_run convert -q -j 2 --format pnm -o "$work/windows/" "${samples[@]}"
diff -r "$work/linux" "$work/windows" || { echo "FAIL: pcxconv.exe writes other bytes than pcxconv"; exit 1; }

# PNG through the same writer over the same zlib: the same bytes, whatever
# the number of processors either side has.
mkdir -p "$work/linux-png" "$work/windows-png"
"$linux" convert -q -j 2 -o "$work/linux-png/" "${samples[@]}"
wine_run convert -q -j 2 -o "$work/windows-png/" "${samples[@]}"
diff -r "$work/linux-png" "$work/windows-png" || { echo "FAIL: pcxconv.exe writes other PNG files than pcxconv"; exit 1; }

one="${samples[0]}"
"$linux" convert --format pnm -o - "$one" > "$work/stdout-linux"
wine_run convert --format pnm -o - "$one" > "$work/stdout-windows"
cmp "$work/stdout-linux" "$work/stdout-windows" || { echo "FAIL: $one to standard output differs"; exit 1; }

for form in "" --json; do
  "$linux" info $form "${samples[@]}" > "$work/info-linux"
  wine_run info $form "${samples[@]}" > "$work/info-windows"
  same_text "$work/info-linux" "$work/info-windows" "pcxconv info $form"
done

# examples/host.c as a user builds it from the zip (which holds what the
# install does): mingw-w64 with warnings as errors and nothing but the
# installed include folder, run under wine beside pcxfilter.dll; it prints
# and writes what the Linux build of it does.
installed="$(cd "$windows" && pwd)/installed"
rm -rf "$installed"
cmake --install "$windows" --prefix "$installed" > /dev/null
x86_64-w64-mingw32-gcc -std=c11 -Wall -Wextra -pedantic -Werror -I"$installed/include" \
  "$installed/share/doc/pcxfilter/examples/host.c" -o "$installed/bin/host.exe" ||
  { echo "FAIL: the installed examples/host.c does not compile with mingw-w64"; exit 1; }
example="$root/release/tests/tool/example_host"
[[ -x "$example" ]] || scripts/build release > /dev/null
hosts="$(realpath "$work")"
mkdir -p "$hosts/host-linux" "$hosts/host-windows"
for sample in rings.pcx pages.dcx snapshot-rgb.snap; do
  "$example" "$root/release/libpcxfilter.so.1" "samples/$sample" "$hosts/host-linux/${sample%.*}" > "$hosts/host-linux/$sample.out"
  cp "samples/$sample" "$installed/bin/$sample"
  (cd "$installed/bin" && wine host.exe pcxfilter.dll "$sample" "${sample%.*}" > "$hosts/host-windows/$sample.out") ||
    { echo "FAIL: host.exe failed on $sample"; exit 1; }
  mv "$installed/bin/${sample%.*}"-*.p?m "$hosts/host-windows/"
  same_text "$hosts/host-linux/$sample.out" "$hosts/host-windows/$sample.out" "host.exe's report of $sample"
done
rm "$hosts"/host-*/*.out
diff -r "$hosts/host-linux" "$hosts/host-windows" || { echo "FAIL: host.exe writes other bytes than host"; exit 1; }

# cmd.exe expands no patterns, so pcxconv.exe does, as a Linux shell would;
# a pattern that matches nothing is reported as a missing input.  (Quoted
# here so that this shell passes them on as typed.)
exe="$(realpath "$windows/bin/pcxconv.exe")"
globs="$work/wildcards"
mkdir -p "$globs"
cp samples/rings.pcx "$globs/a.pcx"
cp samples/photo.pcx "$globs/b.pcx"
(cd "$globs" && wine "$exe" convert -q --format pnm "*.pcx") || { echo "FAIL: pcxconv.exe convert \"*.pcx\" failed"; exit 1; }
written="$(cd "$globs" && echo *)"
[[ "$written" == "a.pbm a.pcx b.pcx b.ppm" ]] || { echo "FAIL: pcxconv.exe convert \"*.pcx\" left: $written"; exit 1; }
status=0
(cd "$globs" && wine "$exe" info "?.pcx" "*.dcx" > info.out 2> info.err) || status=$?
listed="$(tr -d '\r' < "$globs/info.out" | grep -v '^ ' | tr '\n' ' ')"
missing="$(tr -d '\r' < "$globs/info.err")"
[[ "$status" == 1 && "$listed" == "a.pcx: PCX, 1 page b.pcx: PCX, 1 page " &&
   "$missing" == "pcxconv: *.dcx: No such file or directory" ]] ||
  { echo "FAIL: pcxconv.exe info \"?.pcx\" \"*.dcx\" ended with $status, listed '$listed', said '$missing'"; exit 1; }
# Patterns match regardless of case, so *.pcx *.PCX names each file twice:
# each is one input all the same, converted once and not refused as a
# clash with itself.
status=0
(cd "$globs" && wine "$exe" convert -v --format pnm "*.pcx" "*.PCX" > twice.out 2> twice.err) ||
  status=$?
written="$(tr -d '\r' < "$globs/twice.out" | tr '\n' ' ')"
[[ "$status" == 0 && "$written" == "a.pbm (101 x 61, bilevel) b.ppm (80 x 60, palette) " ]] ||
  { echo "FAIL: pcxconv.exe convert \"*.pcx\" \"*.PCX\" ended with $status, wrote '$written': $(cat "$globs/twice.err")"; exit 1; }
if grep -q '^PCX_PDF_WRITER:BOOL=ON' "$windows/CMakeCache.txt"; then
  check_documents
else
  # Built without the libraries (PCX_WINDOWS_LIBS empty): neither TIFF nor
  # PDF, and the messages name only what it writes.
  refusal="$(wine_run convert "$one" -o "$work/out.jpg" 2>&1 | tr -d '\r')" || true
  [[ "$refusal" == *"cannot write .jpg files; pcxconv writes .png, .pnm, .ppm, .pgm or .pbm"$'\n'* ]] ||
    { echo "FAIL: pcxconv.exe names other extensions: $refusal"; exit 1; }
  for document in tif:TIFF pdf:PDF; do
    refusal="$(wine_run convert "$one" -o "$work/out.${document%:*}" 2>&1 | tr -d '\r')" || true
    [[ "$refusal" == *"this pcxconv was built without ${document#*:}"* ]] ||
      { echo "FAIL: pcxconv.exe -o out.${document%:*}: $refusal"; exit 1; }
  done
fi
echo "pcxconv.exe under wine: ${#samples[@]} samples written as by pcxconv, standard output and info alike; patterns expanded"
echo "examples/host.c: built with mingw-w64 from the installed tree, writes under wine what it writes on Linux"

# --- The WIC codec (plugins/wic) ---------------------------------------------
# pcxwic.dll registered with regsvr32, read through WIC by a client of WIC's
# interfaces beside the Linux pcxconv, and unregistered, in a wine prefix of
# its own (plugins/wic/tests/check-wic.sh).
bash plugins/wic/tests/check-wic.sh "$windows" "$linux"
# --- end of the WIC codec ------------------------------------------------------

# --- The Windows installer (packaging/windows) -------------------------------
# scripts/build-msi's package of this build, installed with msiexec and
# removed again, without and with ADDTOPATH=1, in a wine prefix of its own:
# the files in Program Files, the codec's keys, the samples read through the
# installed codec, pcxconv on the PATH, nothing left after removal
# (packaging/windows/check-msi.sh; some 15 seconds).
bash packaging/windows/check-msi.sh "$windows" "$linux"
# --- end of the Windows installer ---------------------------------------------
