# The plug-ins in the programs desktop users open images with, none of them
# the project's: the file types through GIO and xdg-mime, gdk-pixbuf's own
# thumbnailer run as the thumbnailer entry says, GdkPixbuf, PyQt6 and PyQt5
# from Python, and Eye of GNOME (gdk-pixbuf) and Gwenview (Qt 5) under Xvfb
# with a screenshot of what they show.  Every picture is held to pcxconv's
# PNG or PNM of the same page.  The plug-ins are used from the build folder:
# GDK_PIXBUF_MODULE_FILE, XDG_DATA_DIRS, QT_PLUGIN_PATH.  Every program
# started is bounded in time and stopped.
set -euo pipefail
root="${PCX_BUILD_ROOT:-build}"
build="$(realpath -m "$root/release")"
CXX=g++ CC=gcc scripts/build release -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir "$build" -R '^(Loader|QtPlugin)' --output-on-failure -j "$(nproc)"

work="$build/desktop-check"
rm -rf "$work"
mkdir -p "$work/in" "$work/ref" "$work/thumbnails"
fail() { echo "45-desktop: $*" >&2; exit 1; }
check="/usr/bin/python3 $PWD/plugins/tests/real_programs.py"

export XDG_DATA_DIRS="$build/plugins/share:/usr/local/share:/usr/share"
export GDK_PIXBUF_MODULE_FILE="$build/plugins/gdk-pixbuf/loaders.cache"
export QT_PLUGIN_PATH="$build/plugins/qt" QT_QPA_PLATFORM=offscreen
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
qt5_plugins="$build/plugins/qt5"
[[ -f "$GDK_PIXBUF_MODULE_FILE" && -f "$build/plugins/qt/imageformats/libqpcxfilter.so" &&
  -f "$qt5_plugins/imageformats/libqpcxfilter.so" ]] ||
  fail "the plug-ins were not built (scripts/install-deps installs what they need)"

# Inputs: the samples, files ImageMagick and netpbm write, and the pictures
# the viewer shows (large enough to find on the screen).
cp samples/*.pcx samples/*.dcx samples/*.snap "$work/in/"
convert -size 64x40 gradient:red-blue -type palette "pcx:$work/in/magick-palette.pcx"
convert -size 50x30 gradient:white-black -colorspace gray "pcx:$work/in/magick-grey.pcx"
convert \( -size 40x20 gradient:yellow-green \) \( -size 30x30 plasma:fractal -seed 7 -colors 16 \) \
  "dcx:$work/in/magick-pages.dcx"
pgmramp -lr 48 24 | ppmtopcx -8bit > "$work/in/netpbm-ramp.pcx" 2> /dev/null
pbmmake -gray 33 17 | ppmtopcx > "$work/in/netpbm-bilevel.pcx" 2> /dev/null
convert -size 320x240 gradient:yellow-navy -fill red -draw 'circle 160,120 160,40' \
  -fill white -draw 'rectangle 20,20 80,60' -type truecolor "pcx:$work/in/viewer.pcx"
convert "$work/in/viewer.pcx" \( -size 200x150 gradient:green-white -colors 16 \) "dcx:$work/in/viewer-pages.dcx"
# Twenty pages, fax and 256-colour pages in turn; a fax page the viewer shows.
mkdir -p "$work/made"
for n in $(seq 1 20); do
  if ((n % 2)); then
    pbmmake -gray $((40 + n * 7)) $((20 + n * 3)) | ppmtopcx > "$work/made/$n.pcx" 2> /dev/null
  else
    convert -size "$((30 + n * 5))x$((16 + n * 2))" plasma:fractal -seed "$n" -colors 200 -type palette "pcx:$work/made/$n.pcx"
  fi
done
# shellcheck disable=SC2046
$check dcx "$work/in/twenty.dcx" $(seq -f "$work/made/%g.pcx" 1 20)
twenty_formats="$(seq 1 20 | awk '{ printf "%s%s", (NR > 1 ? "," : ""), ($1 % 2 ? "Mono" : "Indexed8") }')"
pbmmake -gray 240 160 | pnmpad -white -left 40 -top 40 | ppmtopcx > "$work/made/fax.pcx" 2> /dev/null
$check dcx "$work/in/viewer-fax.dcx" "$work/made/fax.pcx" "$work/made/2.pcx"
timeout 120 "$build/pcxconv" convert -q -o "$work/ref/" "$work/in"/*
pages() {  # pages FILE: pcxconv's PNG pages of it, in order
  local stem; stem="$(basename "${1%.*}")"
  if [[ -f "$work/ref/$stem.png" ]]; then echo "$work/ref/$stem.png"; else ls "$work/ref/$stem"-*.png | sort -V; fi
}

# File types: GIO (which gdk-pixbuf and eog ask) and xdg-mime on a GNOME
# desktop.
for entry in pages.dcx:image/x-dcx magick-pages.dcx:image/x-dcx snapshot-rgb.snap:image/x-ami-pro-snapshot \
    photo.pcx:image/vnd.zbrush.pcx netpbm-ramp.pcx:image/vnd.zbrush.pcx; do
  file="$work/in/${entry%%:*}" type="${entry#*:}"
  got="$(timeout 10 gio info -a standard::content-type "$file" | sed -n 's/.*content-type: //p')"
  [[ "$got" == "$type" ]] || fail "GIO takes $file for $got, not $type"
  got="$(XDG_CURRENT_DESKTOP=GNOME timeout 10 xdg-mime query filetype "$file")"
  [[ "$got" == "$type" ]] || fail "xdg-mime takes $file for $got, not $type"
done
echo "file types: ok"

# Thumbnails, by the command the build folder's thumbnailer entry gives.
exec_line="$(sed -n 's/^Exec=//p' "$build/plugins/share/thumbnailers/pcxfilter.thumbnailer")"
for file in "$work/in"/*; do
  out="$work/thumbnails/$(basename "$file").png"
  command="${exec_line//%s/128}"
  command="${command//%u/file://$file}"
  command="${command//%o/$out}"
  timeout 30 $command || fail "the thumbnailer failed on $file"
  size="$(identify -format '%w %h' "$out")"
  [[ "$size" == "128 "* || "$size" == *" 128" ]] || fail "the thumbnail of $file is $size"
done

# A small picture followed by a 900 MB hole (a sparse file): the thumbnailer
# and a loader fed the file in pieces hold the page, not the file.  Peak
# memory is measured (GNU time's %M, in kilobytes), never the time taken.
padded="$work/padded"
mkdir -p "$padded"
convert -size 64x16 gradient:red-blue -fill white -draw 'rectangle 10,4 20,10' -type truecolor "pcx:$padded/small.pcx"
timeout 60 "$build/pcxconv" convert -q -o "$padded/" "$padded/small.pcx"
cp "$padded/small.pcx" "$padded/holed.pcx"
truncate -s +900M "$padded/holed.pcx"
most_kb=$((64 * 1024))
within_memory() {  # within_memory WHAT PEAK-FILE
  local peak; peak="$(tail -1 "$2")"
  ((peak < most_kb)) || fail "$1 peaked at $peak KB on $padded/holed.pcx, more than $most_kb KB"
  echo "$1 on a file with a 900 MB hole: $peak KB at most"
}
command="${exec_line//%s/64}"
command="${command//%u/file://$padded/holed.pcx}"
command="${command//%o/$padded/thumbnail.png}"
/usr/bin/time -f %M -o "$padded/thumbnailer.peak" timeout 120 $command || fail "the thumbnailer failed on $padded/holed.pcx"
[[ "$(compare -metric AE "$padded/small.png" "$padded/thumbnail.png" null: 2>&1)" == 0 ]] ||
  fail "the thumbnail of $padded/holed.pcx has other pixels than pcxconv's $padded/small.png"
within_memory "the thumbnailer" "$padded/thumbnailer.peak"
/usr/bin/time -f %M -o "$padded/loader.peak" timeout 120 $check increments "$padded/holed.pcx" "$padded/small.png" ||
  fail "GdkPixbufLoader fed $padded/holed.pcx in pieces"
within_memory "GdkPixbufLoader fed in pieces" "$padded/loader.peak"
echo "thumbnails: ok ($(ls "$work/thumbnails" | wc -l) in $work/thumbnails)"

# GdkPixbuf, PyQt6 and PyQt5 from Python; PyQt's pages against pcxconv's
# PNM files, in the formats each page's layout calls for.
for file in "$work/in"/*; do
  # shellcheck disable=SC2046
  timeout 60 $check pixbuf "$file" $(pages "$file") || fail "GdkPixbuf"
  # shellcheck disable=SC2046
  timeout 60 $check qt "$file" $(pages "$file") || fail "PyQt6"
  formats=""
  case "$(basename "$file")" in
    pages.dcx) formats=Indexed8,Indexed8,Mono ;;
    twenty.dcx) formats="$twenty_formats" ;;
  esac
  timeout 60 $check pyqt 6 "$build/pcxconv" "$file" $formats || fail "PyQt6"
  QT_PLUGIN_PATH="$qt5_plugins" timeout 60 $check pyqt 5 "$build/pcxconv" "$file" $formats || fail "PyQt5"
done
# More pages than the page reader's limit: the images it lets be read.
# shellcheck disable=SC2046
$check dcx "$work/many.dcx" $(yes "$work/made/1.pcx" | head -5000)
timeout 120 $check pyqt-limit 6 "$work/many.dcx" 4096 || fail "PyQt6"
QT_PLUGIN_PATH="$qt5_plugins" timeout 120 $check pyqt-limit 5 "$work/many.dcx" 4096 || fail "PyQt5"
echo "GdkPixbuf, PyQt6 and PyQt5: ok"

# Eye of GNOME under Xvfb, in a D-Bus session of its own: it shows each
# picture at 100 %, which must be on the screen pixel for pixel.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3> "$work/display" 2> "$work/xvfb.log" &
xvfb=$!
trap 'kill $xvfb 2> /dev/null || true' EXIT
for _ in $(seq 50); do [[ -s "$work/display" ]] && break; sleep 0.1; done
[[ -s "$work/display" ]] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -1 "$work/display")"
# shows LABEL SECONDS VIEWER... -- FILE...: the viewer (a command and its
# words), opened on each file in a D-Bus session of its own, shows the
# file's first page on the screen within SECONDS, as a screenshot proves.
shows() {
  local label="$1" seconds="$2" viewer=() name shot first_page
  shift 2
  while [[ "$1" != -- ]]; do viewer+=("$1"); shift; done
  shift
  for name in "$@"; do
    shot="$work/$label-${name/./-}.png"
    first_page="$(pages "$work/in/$name" | head -1)"
    timeout $((seconds + 30)) dbus-run-session -- bash -c '
      shot="$2" first_page="$3" seconds="$4"
      shift 4
      "$@" > "$shot.log" 2>&1 &
      viewer=$!
      shown=no
      for _ in $(seq $((seconds * 2))); do
        sleep 0.5
        import -window root "$shot" 2> /dev/null || continue
        if '"$check"' screenshot "$shot" "$first_page" > /dev/null 2>&1; then shown=yes; break; fi
      done
      kill $viewer; wait $viewer 2> /dev/null || true
      [[ $shown == yes ]]' viewer "$work/in/$name" "$shot" "$first_page" "$seconds" "${viewer[@]}" "$work/in/$name" \
      2>> "$work/dbus.log" || { cat "$shot.log" >&2 || true; fail "$label did not show $name (last screenshot: $shot)"; }
    $check screenshot "$shot" "$first_page"
  done
  echo "$label: ok (screenshots in $work)"
}
shows eog 20 eog --new-instance -- viewer.pcx viewer-pages.dcx
# Gwenview, a Qt 5 program, through the Qt 5 plug-in: a DCX file's first
# page, in colour and a fax page, at 100 % on the screen.
shows gwenview 30 env QT_PLUGIN_PATH="$qt5_plugins" QT_QPA_PLATFORM=xcb gwenview -- viewer-pages.dcx viewer-fax.dcx
# An installed tree, readied as the README says: installed into a prefix,
# pcxfilter-desktop-setup run in a session whose own XDG folders are empty
# and which knows nothing of the build folder.  GIO then names Eye of GNOME
# for DCX and Snapshot files, by the prefix's file types, and xdg-open (a
# double-click) opens a DCX file in it, showing the first page.
installed="$work/installed"
mkdir -p "$installed/config" "$installed/data"
cmake --install "$build" --prefix "$installed/prefix" > "$installed/install.log"
cp "$work/in/viewer-pages.dcx" "$installed/fax.dcx"
cp samples/snapshot-rgb.snap "$installed/"
timeout 90 env -u GDK_PIXBUF_MODULE_FILE -u XDG_DATA_DIRS -u QT_PLUGIN_PATH XDG_CURRENT_DESKTOP=GNOME \
  XDG_CONFIG_HOME="$installed/config" XDG_DATA_HOME="$installed/data" dbus-run-session -- bash -c '
    set -eu
    installed="$1"
    eval "$("$installed/prefix/bin/pcxfilter-desktop-setup")"
    for loader in "$(pkg-config --variable=gdk_pixbuf_moduledir gdk-pixbuf-2.0)"/*.so; do
      grep -qF "\"$loader\"" "$GDK_PIXBUF_MODULE_FILE" || { echo "the cache lacks $loader" >&2; exit 1; }
    done
    for entry in fax.dcx:image/x-dcx snapshot-rgb.snap:image/x-ami-pro-snapshot; do
      file="$installed/${entry%%:*}" type="${entry#*:}"
      got="$(timeout 10 gio info -a standard::content-type "$file" | sed -n "s/.*content-type: //p")"
      [[ "$got" == "$type" ]] || { echo "the installed file types take $file for $got" >&2; exit 1; }
      timeout 10 gio mime "$type" | head -1 | grep -q "org.gnome.eog.desktop" ||
        { echo "GIO names no viewer for $type: $(gio mime "$type")" >&2; exit 1; }
    done
    timeout 20 xdg-open "$installed/fax.dcx"
    shown=no window=""
    for _ in $(seq 40); do
      sleep 0.5
      window="$(xwininfo -root -tree | awk "/"fax.dcx"/ { print \$1; exit }")"
      [[ -n "$window" ]] || continue
      import -window root "$2" 2> /dev/null || continue
      if '"$check"' screenshot "$2" "$3" > /dev/null 2>&1; then shown=yes; break; fi
    done
    [[ -n "$window" ]] || { echo "xdg-open opened no window for fax.dcx" >&2; exit 1; }
    viewer="$(xprop -id "$window" _NET_WM_PID | sed -n "s/.* = //p")"
    [[ "$(cat "/proc/$viewer/comm")" == eog ]] || { echo "fax.dcx opened in $(cat "/proc/$viewer/comm")" >&2; exit 1; }
    kill "$viewer"
    [[ $shown == yes ]]' installed "$installed" "$work/xdg-open-dcx.png" "$(pages "$work/in/viewer-pages.dcx" | head -1)" \
  2>> "$installed/session.log" || { cat "$installed/session.log" >&2; fail "the installed tree does not open fax.dcx in eog"; }
$check screenshot "$work/xdg-open-dcx.png" "$(pages "$work/in/viewer-pages.dcx" | head -1)"
kill $xvfb
wait $xvfb 2> /dev/null || true
trap - EXIT
echo "installed tree: ok (GIO names eog, xdg-open shows fax.dcx: $work/xdg-open-dcx.png)"
