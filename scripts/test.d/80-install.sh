# Installation and archives: install into a temporary prefix, build the C
# hosts (the installed examples/host.c and the one in the installed README)
# and a C++ host against the installed files only, once through the CMake
# package and once through pkg-config, and run them on sample images; then
# make the source, Linux and Windows archives and check what they hold.
set -euo pipefail
root="${PCX_BUILD_ROOT:-build}"
build="$root/package"
work="$(realpath -m "$root/package-check")"
prefix="$work/prefix"

scripts/build package
rm -rf "$work"
mkdir -p "$work"
cmake --install "$build" --prefix "$prefix" > "$work/install.log"

fail() { echo "80-install: $*" >&2; exit 1; }

# The package build has no tests, and builds the product without the test
# kit or anything that needs it.
if cmake --build "$build" --target help | grep -E 'testkit|make-samples|pcxsamples|pcxfuzz|decode_bench|_internal'; then
  fail "the build without tests has targets of the tests"
fi

# The installed tree: every file a host or a user needs, the libraries under
# their SONAMEs, and the module finding the stand-ins beside itself.
libdir="$(dirname "$(find "$prefix" -name pcxfilter.pc -printf '%h\n')")"
lib="${libdir#"$prefix/"}"
for file in include/pcxfilter/host_interface.h include/pcxfilter/hostkit/module.h \
    include/pcxfilter/hostkit/tiff_writer.h include/pcxfilter/hostkit/pdf_writer.h \
    include/pcxfilter/host_core.h "$lib/libpcxhostkit.a" "$lib/libpcxhostkit_png.a" "$lib/libpcxhostkit_tiff.a" \
    "$lib/libpcxhostkit_pdf.a" "$lib/cmake/pcxfilter/pcxfilterConfig.cmake" \
    "$lib/pkgconfig/pcxhostkit.pc" "$lib/pkgconfig/pcxhostkit-png.pc" "$lib/pkgconfig/pcxhostkit-tiff.pc" \
    "$lib/pkgconfig/pcxhostkit-pdf.pc" "$lib/pkgconfig/pcxpages.pc" include/pcxfilter/pages.h bin/pcxconv share/man/man1/pcxconv.1 \
    share/doc/pcxfilter/CHANGELOG.md share/doc/pcxfilter/README.md share/doc/pcxfilter/examples/host.c; do
  [[ -f "$prefix/$file" ]] || fail "not installed: $file"
done
for library in pcxfilter pcxhostcore pcxwinapi pcxpages; do
  real="$libdir/lib$library.so.1.0.0"
  [[ -f "$real" && "$(readlink "$libdir/lib$library.so.1")" == "lib$library.so.1.0.0" ]] ||
    fail "lib$library.so.1 is not a link to lib$library.so.1.0.0"
  readelf -d "$real" | grep -q "Library soname: \[lib$library.so.1\]" || fail "lib$library: wrong SONAME"
done
[[ "$(readlink "$libdir/libpcxfilter.so")" == libpcxfilter.so.1 ]] || fail "no link name libpcxfilter.so"
readelf -d "$libdir/libpcxfilter.so.1" | grep -q 'Library runpath: \[\$ORIGIN\]' ||
  fail "the module does not look for the stand-ins beside itself"

# The Python package finds the module of the tree it lies in, recorded
# beside it at install time: nothing set, run from a folder outside the
# checkout, reading a sample through it.
python_finds_its_module() {
  local tree="$1" lib="$2" package away found
  package="$(find "$tree" -name installed-module.txt -printf '%h\n')"
  [[ -f "$package/__init__.py" ]] || fail "no Python package with its module recorded in $tree"
  away="$(mktemp -d)"
  found="$(cd "$away" && env -u PCXFILTER_MODULE -u PCX_BUILD_ROOT -u LD_LIBRARY_PATH PYTHONPATH="$(dirname "$package")" \
    /usr/bin/python3 -c 'import sys, pcxfilter
with pcxfilter.open(sys.argv[1]) as document:
    print(pcxfilter.pages_path(), pcxfilter.module_path(), document[0].size)' "$samples/gradient.pcx")" ||
    fail "the Python package in $tree failed"
  rm -rf "$away"
  [[ "$found" == "$tree/$lib/libpcxpages.so.1 $tree/$lib/libpcxfilter.so.1 (20, 10)" ]] ||
    fail "the Python package in $tree found: $found"
}
# pkg-config names the installed module by its plain path, the file
# itself: no variable, escape or .. left in it, in a prefix with a space too.
for tree in "$prefix" "$work/prefix with space"; do
  [[ -d "$tree" ]] || cmake --install "$build" --prefix "$tree" > "$work/install-with-space.log"
  module="$(PKG_CONFIG_PATH="$tree/$lib/pkgconfig" pkg-config --variable=module pcxfilter)"
  [[ "$module" == "$tree/$lib/libpcxfilter.so.1" ]] ||
    fail "pkg-config --variable=module pcxfilter prints $module, not $tree/$lib/libpcxfilter.so.1"
done

# Every installed header compiles on its own, included as a host includes it,
# with nothing but the installed include folder on the path.
includes="$prefix/include"
for header in $(cd "$includes" && find pcxfilter -name '*.h' | sort); do
  if [[ "$header" != pcxfilter/hostkit/* ]]; then
    gcc -std=c11 -Wall -Wextra -pedantic -Werror -fsyntax-only -I"$includes" -x c - <<< "#include <$header>" ||
      fail "<$header> does not compile as C on its own"
  fi
  g++ -std=c++20 -Wall -Wextra -pedantic -Werror -fsyntax-only -I"$includes" -x c++ - <<< "#include <$header>" ||
    fail "<$header> does not compile as C++ on its own"
done

# The installed README names the examples by their place beside it.
docs="$prefix/share/doc/pcxfilter"
for example in $(grep -oE 'examples/[[:alnum:]_.-]+' "$docs/README.md" | sort -u); do
  [[ -f "$docs/$example" ]] || fail "the installed README names $example, which is not beside it"
done

# Sample images and what each host prints for them.
samples="$work/samples"
mkdir -p "$samples"
/usr/bin/convert -size 20x10 gradient:red-blue -type palette "pcx:$samples/gradient.pcx"
/usr/bin/convert \( -size 7x3 gradient:white-green \) \( -size 12x5 gradient:yellow-blue -colors 16 \) \
  "dcx:$samples/pages.dcx"
cp samples/snapshot-16.snap "$samples/snapshot.snap"
expected_c_pcx=$'PCX\npage 1: 20 x 10, 8 bits per pixel, kind 8, 10 lines delivered, 10 whole'
expected_c_dcx=$'DCX\npage 1: 7 x 3, 24 bits per pixel, kind 16, 3 lines delivered, 3 whole
page 2: 12 x 5, 8 bits per pixel, kind 8, 5 lines delivered, 5 whole'
expected_c_snap=$'Ami Pro Snapshot\npage 1: 32 x 16, 4 bits per pixel, kind 8, 16 lines delivered, 16 whole'
expected_readme='PCX: 20 x 10, 8 bits per pixel, 10 lines delivered'
expected_pcx=$'PCX\npage 1: 20x10, 8 bits per pixel, 10 lines'
expected_dcx=$'DCX\npage 1: 7x3, 24 bits per pixel, 3 lines\npage 2: 12x5, 8 bits per pixel, 5 lines'

# same_pixels IMAGE PNG: ImageMagick reads the same pixels from both.
same_pixels() {
  [[ "$(/usr/bin/compare -metric AE "$1" "$2" null: 2>&1)" == 0 ]] || fail "$2 has other pixels than $1"
}

# run_hosts DIR MODULE: runs the hosts built into DIR on the samples, the
# example C host with the module's path given.  The C++ host's PNG pages
# must hold the pixels of the samples.
run_hosts() {
  local dir="$1" module="$2" sample id expected output page pages
  for sample in gradient.pcx pages.dcx snapshot.snap; do
    expected="expected_c_${sample##*.}"
    output="$("$dir/c_host" "$module" "$samples/$sample")" || fail "$dir/c_host failed on $sample"
    [[ "$output" == "${!expected}" ]] || fail "$dir/c_host printed for $sample: $output"
  done
  output="$("$dir/readme_host" "$samples/gradient.pcx")" || fail "$dir/readme_host failed"
  [[ "$output" == "$expected_readme" ]] || fail "$dir/readme_host printed: $output"
  for sample in gradient.pcx:1502 pages.dcx:1539; do
    id="${sample#*:}" sample="${sample%:*}"
    expected="expected_${sample##*.}"
    rm -rf "$dir/pages" && mkdir -p "$dir/pages"
    output="$("$dir/cxx_host" "$samples/$sample" "$id" "$dir/pages")" || fail "$dir/cxx_host failed on $sample"
    [[ "$output" == "${!expected}" ]] || fail "$dir/cxx_host printed for $sample: $output"
    for page in $(seq 1 "$(grep -c '^page' <<< "${!expected}")"); do
      same_pixels "$samples/$sample[$((page - 1))]" "$dir/pages/page-$page.png"
    done
  done
  run_document_host "$dir"
  # The page reader finds the module beside itself, and agrees with pcxconv.
  output="$("$dir/pages_host" "$samples/pages.dcx")" || fail "$dir/pages_host failed on pages.dcx"
  pages="$("$prefix/bin/pcxconv" info "$samples/pages.dcx" | sed -n '1s/.*, \([0-9]*\) pages\?$/\1/p')"
  [[ "$(grep -c '^page [0-9]*: [0-9]*x[0-9]* layout [1-4] sum ' <<< "$output")" == "$pages" ]] ||
    fail "$dir/pages_host printed for $pages pages: $output"
  echo "hosts in $dir: ok"
}

# run_document_host DIR: the TIFF and PDF documents of the DCX sample, read
# back by libtiff (tiffinfo, ImageMagick) and poppler (pdfimages), page by
# page against the sample.
run_document_host() {
  local dir="$1" document page
  for document in pages.tif pages.pdf; do
    rm -f "$dir/$document"
    [[ "$("$dir/doc_host" "$samples/pages.dcx" 1539 "$dir/$document")" == "2 pages" ]] ||
      fail "$dir/doc_host failed on $document"
  done
  # The host does not announce a page count: each page's total is 0, unknown.
  [[ "$(tiffinfo "$dir/pages.tif" 2> /dev/null | grep -c 'Page Number: [01]-0')" == 2 ]] ||
    fail "tiffinfo does not show two numbered pages in $dir/pages.tif"
  rm -rf "$dir/extracted" && mkdir -p "$dir/extracted"
  pdfimages -png "$dir/pages.pdf" "$dir/extracted/image"
  for page in 0 1; do
    same_pixels "$samples/pages.dcx[$page]" "$dir/pages.tif[$page]"
    same_pixels "$samples/pages.dcx[$page]" "$dir/extracted/image-00$page.png"
  done
}

# The Qt image plug-ins of the installed tree, in Debian's folders for Qt 6
# and Qt 5 plug-ins below the library folder: PyQt6 and PyQt5 read every
# page of a DCX file through them, the page reader and the module found
# from the plug-in's own place.
qt_plugins_read() {
  local tree="$1" major
  for major in 6 5; do
    [[ -f "$tree/$lib/qt$major/plugins/imageformats/libqpcxfilter.so" ]] || fail "no Qt $major plug-in in $tree"
    env -u PCXFILTER_MODULE -u LD_LIBRARY_PATH QT_PLUGIN_PATH="$tree/$lib/qt$major/plugins" QT_QPA_PLATFORM=offscreen \
      timeout 60 /usr/bin/python3 -c 'import sys
from PyQt'"$major"'.QtGui import QImageReader
reader = QImageReader(sys.argv[1])
sizes = []
while reader.canRead():
    image = reader.read()
    if image.isNull():
        sys.exit(reader.errorString())
    sizes.append((image.width(), image.height()))
if sizes != [(7, 3), (12, 5)]:
    sys.exit(f"read {sizes}")' "$samples/pages.dcx" || fail "the installed Qt $major plug-in in $tree does not read pages.dcx"
  done
}

python_finds_its_module "$prefix" "$lib"
echo "the Python package in the installed tree: ok"
qt_plugins_read "$prefix"
echo "the Qt 6 and Qt 5 plug-ins in the installed tree: ok"

# The hosts' sources, away from the project tree, so that only installed
# headers can be found: the installed example, and the README's C block as
# the installed README holds it.
sources="$work/sources"
mkdir -p "$sources"
cp tests/install/CMakeLists.txt tests/install/cxx_host.cpp tests/install/doc_host.cpp tests/install/pages_host.c "$sources"
cp "$docs/examples/host.c" "$sources/host.c"
awk '/^```c$/ { block = 1; next } block && /^```$/ { exit } block' "$docs/README.md" > "$sources/readme_host.c"
[[ -s "$sources/readme_host.c" ]] || fail "the installed README has no C block"

# The CMake package.
cmake -S "$sources" -B "$work/with-cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" > "$work/with-cmake.log" ||
  { cat "$work/with-cmake.log"; fail "configuring against the CMake package failed"; }
cmake --build "$work/with-cmake"
run_hosts "$work/with-cmake" "$(cat "$work/with-cmake/module-path.txt")"

# build_with_pkg_config PKG_CONFIG_DIR OUT: the hosts built with the flags
# pkg-config gives (C++20 among them for the host kit), the module's path
# taken from its `module` variable (into OUT/module-path.txt), as the
# README builds them.
build_with_pkg_config() {
  local config="$1" out="$2" module
  mkdir -p "$out"
  export PKG_CONFIG_PATH="$config"
  module="$(pkg-config --variable=module pcxfilter)"
  [[ -f "$module" ]] || fail "pkg-config names a module that is not there: $module"
  echo "$module" > "$out/module-path.txt"
  # shellcheck disable=SC2046
  gcc -std=c11 -Wall -Wextra -pedantic -Werror $(pkg-config --cflags pcxfilter) \
    "$sources/host.c" -o "$out/c_host" $(pkg-config --libs pcxfilter)
  # shellcheck disable=SC2046
  gcc -std=c11 -Wall -Wextra -pedantic -Werror $(pkg-config --cflags pcxfilter) \
    -DPCXFILTER_MODULE_PATH="\"$(pkg-config --variable=module pcxfilter)\"" \
    "$sources/readme_host.c" -o "$out/readme_host" $(pkg-config --libs pcxfilter)
  # shellcheck disable=SC2046
  g++ -Wall -Wextra -pedantic -Werror $(pkg-config --cflags pcxhostkit-png) \
    -DPCXFILTER_MODULE_PATH="\"$module\"" "$sources/cxx_host.cpp" -o "$out/cxx_host" \
    $(pkg-config --libs pcxhostkit-png)
  # shellcheck disable=SC2046
  g++ -Wall -Wextra -pedantic -Werror $(pkg-config --cflags pcxhostkit-tiff pcxhostkit-pdf) \
    -DPCXFILTER_MODULE_PATH="\"$module\"" "$sources/doc_host.cpp" -o "$out/doc_host" \
    $(pkg-config --libs pcxhostkit-pdf pcxhostkit-tiff)
  # shellcheck disable=SC2046
  gcc -std=c11 -Wall -Wextra -pedantic -Werror $(pkg-config --cflags pcxpages) "$sources/pages_host.c" \
    -o "$out/pages_host" $(pkg-config --libs pcxpages) -Wl,-rpath,"$(pkg-config --variable=libdir pcxpages)"
  unset PKG_CONFIG_PATH
}
build_with_pkg_config "$libdir/pkgconfig" "$work/with-pkg-config"
run_hosts "$work/with-pkg-config" "$(cat "$work/with-pkg-config/module-path.txt")"

# The archives.  The binary archive holds exactly the installed tree and
# works wherever it is unpacked; the source archive holds every file of the
# project and nothing of a build.
(cd "$build" && cpack > "$work/cpack.log" && cpack --config CPackSourceConfig.cmake >> "$work/cpack.log") ||
  { cat "$work/cpack.log"; fail "cpack failed"; }
version="$(sed -n 's/^project(pcxfilter VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
binary="$build/archives/pcxfilter-$version-linux-$(uname -m).tar.gz"
source="$build/archives/pcxfilter-$version.tar.gz"
mkdir -p "$work/unpacked"
tar -xzf "$binary" -C "$work/unpacked"
unpacked="$work/unpacked/$(basename "$binary" .tar.gz)"
diff <(cd "$prefix" && find . | sort) <(cd "$unpacked" && find . | sort) ||
  fail "the binary archive differs from the installed tree"
build_with_pkg_config "$unpacked/${libdir#"$prefix/"}/pkgconfig" "$work/with-archive"
run_hosts "$work/with-archive" "$(cat "$work/with-archive/module-path.txt")"

# pcxconv, installed or unpacked, finds the module of its own tree.
for tree in "$prefix" "$unpacked"; do
  out="$work/pcxconv-outputs"
  rm -rf "$out" && mkdir -p "$out"
  env -u PCXFILTER_MODULE "$tree/bin/pcxconv" convert -q -o "$out/" "$samples/gradient.pcx" "$samples/pages.dcx" ||
    fail "$tree/bin/pcxconv failed"
  same_pixels "$samples/gradient.pcx" "$out/gradient.png"
  same_pixels "$samples/pages.dcx[0]" "$out/pages-1.png"
  same_pixels "$samples/pages.dcx[1]" "$out/pages-2.png"
done
echo "pcxconv in the installed tree and in the archive: ok"
python_finds_its_module "$unpacked" "$lib"
echo "the Python package in the archive: ok"
qt_plugins_read "$unpacked"
echo "the Qt 6 and Qt 5 plug-ins in the archive: ok"

tar -tzf "$source" | sed "s|^pcxfilter-$version/||" | sort > "$work/source-files"
if grep -E '^(build|out|\.git)/' "$work/source-files"; then fail "the source archive holds build files"; fi
if git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
  missing="$(comm -23 <(git ls-files | sort) "$work/source-files")"
  [[ -z "$missing" ]] || fail "the source archive lacks: $missing"
fi
echo "archives: $(basename "$binary") $(basename "$source")"

# The Windows zip, from a cross build of its own: the DLLs, pcxconv.exe (with
# the TIFF and PDF writers, over the libraries scripts/build-windows-libs
# cross-builds), the headers and the import libraries.  pcxconv.exe from the
# unpacked zip runs under wine and writes the bytes the Linux pcxconv writes.
scripts/build windows-package -DPCX_WINDOWS_LIBS="$(scripts/build-windows-libs)" -DPCX_TIFF_WRITER=ON -DPCX_PDF_WRITER=ON
(cd "$root/windows-package" && cpack > "$work/cpack-windows.log") || { cat "$work/cpack-windows.log"; fail "cpack failed"; }
zip="$(realpath "$root/windows-package/archives/pcxfilter-$version-windows-x86_64.zip")"
mkdir -p "$work/windows"
(cd "$work/windows" && cmake -E tar xf "$zip")
windows="$work/windows/$(basename "$zip" .zip)"
# Every file the README's paragraph on the Windows build names is in the
# zip.
readme_windows="$(awk '/^The Windows build/ { part = 1 } part && /^$/ { exit } part' README.md)"
named="$(grep -oE '`(bin|lib|include|share)/[^`]+`' <<< "$readme_windows" | tr -d '`')"
[[ "$named" == *bin/pcxfilter.dll* ]] || fail "the README has no paragraph on the Windows build"
for file in $named include/pcxfilter/host_interface.h include/pcxfilter/hostkit/module.h \
    lib/cmake/pcxfilter/pcxfilterConfig.cmake; do
  [[ -f "$windows/$file" ]] || fail "not in the Windows zip: $file"
done
record="$(find "$windows" -name installed-module.txt)"
recorded() { realpath -m "$(dirname "$record")/$(sed -n "$1p" "$record" | tr -d '\r\n')"; }
[[ -n "$record" && "$(recorded 1)" == "$windows/bin/pcxfilter.dll" && "$(recorded 2)" == "$windows/bin/pcxpages.dll" ]] ||
  fail "the Python package in the Windows zip does not name bin/pcxfilter.dll and bin/pcxpages.dll"
for file in lib/libpcxhostkit_tiff.a lib/libpcxhostkit_pdf.a; do
  [[ -f "$windows/$file" ]] || fail "not in the Windows zip: $file, whose pcxconv.exe writes TIFF and PDF"
done
wine_run="$(realpath scripts/wine-run)"
for format in pnm tiff pdf; do
  mkdir -p "$work/$format-linux" "$work/$format-windows"
  "$prefix/bin/pcxconv" convert -q --format $format -o "$work/$format-linux/" "$samples/gradient.pcx" "$samples/pages.dcx"
  (cd "$work" && "$wine_run" "$work/wine" "$windows/bin/pcxconv.exe" convert -q --format $format \
    -o $format-windows/ samples/gradient.pcx samples/pages.dcx > wine.log 2>&1) || { cat "$work/wine.log"; fail "pcxconv.exe failed"; }
  diff -r "$work/$format-linux" "$work/$format-windows" || fail "pcxconv.exe from the zip writes other $format files than pcxconv"
done
echo "Windows zip: $(basename "$zip")"

# The installer beside the zip (scripts/build-msi, checked under wine in the
# Windows stage): it holds the zip's DLLs and pcxconv.exe, byte for byte
# but for the time stamp that stripping writes into each PE header and the
# checksum over it.
msi="$(scripts/build-msi "$root/windows-package")"
[[ "$msi" == "$(dirname "$zip")/pcxfilter-$version-windows-x86_64.msi" ]] || fail "the installer is not beside the zip: $msi"
mkdir -p "$work/msi"
msiextract -C "$work/msi" "$msi" > /dev/null
[[ "$(cd "$work/msi/pcxfilter/bin" && echo *)" == "$(cd "$windows/bin" && echo *)" ]] ||
  fail "the installer's bin folder holds $(cd "$work/msi/pcxfilter/bin" && echo *), the zip's $(cd "$windows/bin" && echo *)"
python3 - "$windows/bin" "$work/msi/pcxfilter/bin" <<'PYTHON' || fail "the installer's programs differ from the zip's"
import os, struct, sys
def unstamped(path):
    data = bytearray(open(path, "rb").read())
    header = struct.unpack_from("<I", data, 0x3C)[0]
    for field in (header + 8, header + 24 + 64):  # TimeDateStamp, CheckSum
        data[field:field + 4] = bytes(4)
    return data
for name in sorted(os.listdir(sys.argv[1])):
    if unstamped(os.path.join(sys.argv[1], name)) != unstamped(os.path.join(sys.argv[2], name)):
        sys.exit(f"{name} differs")
PYTHON
echo "Windows installer: $(basename "$msi")"
