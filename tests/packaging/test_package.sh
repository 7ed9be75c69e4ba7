#!/usr/bin/env bash
# Builds the Debian source and binary packages the way Debian does
# (dpkg-buildpackage over debian/, from a clean copy of the sources), unpacks
# the binary package into a fresh root and checks what Debian and a user's
# machine would get: lintian with every tag shown (pedantic and informational
# too) and not one reported, hardening-check on the executable, the
# debugging symbols in their -dbgsym package, the files in their places and
# nothing else, the manual page, the icons, the launcher entry and metainfo as
# the desktop tools judge them, and the installed executable opening its
# window under Xvfb with the WM_CLASS that the launcher entry names.
#
#   tests/packaging/test_package.sh [BUILD-DIR]
#
# The package is built from the sources alone, so BUILD-DIR (which CTest
# passes) is not used. QUORVANE_SOURCE_DIR: the sources (default: this
# checkout); in a git checkout, the files git tracks or would track, as they
# are now. QUORVANE_PACKAGE_JOBS: compile jobs (default 2).
# QUORVANE_CLOSE_WINDOW (optional): a helper that sends WM_DELETE_WINDOW to a
# window id; without it the program is ended with SIGTERM.
set -euo pipefail

source_dir=$(cd "${QUORVANE_SOURCE_DIR:-$(dirname "$0")/../..}" && pwd)
jobs=${QUORVANE_PACKAGE_JOBS:-2}
for tool in dpkg-buildpackage dh dpkg-deb dpkg-parsechangelog lintian hardening-check \
  readelf man desktop-file-validate appstreamcli Xvfb xdotool xprop; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=
program_pid=
cleanup() {
  local pid
  for pid in $program_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then
    echo "ok: $what"
  else
    echo "FAIL: $what" >&2
    failures=$((failures + 1))
  fi
}

# --- A clean copy of the sources ----------------------------------------------
# What a clone would hold (with the changes not yet committed), never a build
# folder: the package must build from the sources alone.
tree="$work/quorvane-organizer"
mkdir "$tree"
if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do [[ -e $file ]] && printf '%s\0' "$file"; done |
    tar -cf - --null -T -) | tar -C "$tree" -xf -
else
  tar -C "$source_dir" --exclude='./build*' -cf - . | tar -C "$tree" -xf -
fi

# --- Build the source and binary packages --------------------------------------
if ! (cd "$tree" && DEB_BUILD_OPTIONS="parallel=$jobs" dpkg-buildpackage -us -uc) \
  >"$work/build.log" 2>&1; then
  tail -n 60 "$work/build.log" >&2
  echo "FAIL: dpkg-buildpackage" >&2
  exit 1
fi
version=$(dpkg-parsechangelog -l "$tree/debian/changelog" -S Version)
arch=$(dpkg-architecture -q DEB_HOST_ARCH)
deb="$work/quorvane-organizer_${version}_${arch}.deb"
dbgsym="$work/quorvane-organizer-dbgsym_${version}_${arch}.deb"
changes="$work/quorvane-organizer_${version}_${arch}.changes"
for made in "$deb" "$dbgsym" "$changes" "$work/quorvane-organizer_${version}.dsc" \
  "$work/quorvane-organizer_${version}.tar.xz"; do
  [[ -f $made ]] || { echo "FAIL: dpkg-buildpackage wrote no $(basename "$made")" >&2; ls "$work" >&2; exit 1; }
done
echo "built $(basename "$deb"), $(basename "$dbgsym") and the source package"
# The compiler's own warnings (file:line:column: warning:), with Debian's
# flags: none.
check "the package build gives no compiler warning" \
  bash -c "! grep -E '^[^ ]+:[0-9]+:[0-9]+: warning:' '$work/build.log' >&2"
check "the source package holds no git data and no build folder" \
  bash -c "! tar -tf '$work/quorvane-organizer_${version}.tar.xz' | grep -E '(^|/)(\.git|build[^/]*|obj-[^/]*)/' >&2"

field() { dpkg-deb -f "$deb" "$1"; }
check "package name" test "$(field Package)" = quorvane-organizer
# One version in three places: the build's, the changelog's (the package's)
# and the metainfo's latest release.
project_version=$(sed -n 's/^project(quorvane-organizer VERSION \([^ ]*\).*/\1/p' "$tree/CMakeLists.txt")
release=$(grep -o -m 1 '<release version="[^"]*"' "$tree/data/com.quorvane.organizer.metainfo.xml" |
  cut -d '"' -f 2)
check "version $(field Version) is the build's ($project_version)" \
  test "$(field Version)" = "$project_version"
check "version $(field Version) is the metainfo's latest release ($release)" \
  test "$(field Version)" = "$release"
# The summary says what the package is, and is the build's own description.
summary=$(sed -n 's/^ *DESCRIPTION "\(.*\)"$/\1/p' "$tree/CMakeLists.txt")
check "summary line ($(field Description | head -n 1)) is the project's description" \
  test "$(field Description | head -n 1)" = "$summary"
check "a long description" test "$(field Description | wc -l)" -ge 4
check "the homepage is an https address" grep -q '^https://' <<<"$(field Homepage)"
# Computed from the binary by dpkg-shlibdeps, so the engine must be among them.
check "dependencies computed from the binary" \
  grep -q 'libwebkit2gtk-4\.1-0' <<<"$(field Depends)"
# What the program uses when it is there: the certificates of the https
# default address, the engine's H.264/AAC decoder, a spelling dictionary for
# the engine's checker (enchant, through hunspell), the desktop portal the
# colour scheme is read from.
recommends=$(field Recommends)
for wanted in ca-certificates gstreamer1.0-libav "hunspell-en-us | hunspell-dictionary" \
  xdg-desktop-portal-gtk; do
  check "recommends $wanted" grep -qF -- "$wanted" <<<"$recommends"
done
check "no maintainer scripts" test -z "$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -E 'preinst|postinst|prerm|postrm' || true)"

# --- Unpack into a fresh root ---------------------------------------------------
root="$work/root"
dpkg-deb -x "$deb" "$root"
icon_sizes=(16 24 32 48 64 128 256 512)
expected_files=$(
  {
    echo ./usr/bin/quorvane-organizer
    echo ./usr/share/applications/quorvane-organizer.desktop
    echo ./usr/share/doc/quorvane-organizer/changelog.gz
    echo ./usr/share/doc/quorvane-organizer/copyright
    for size in "${icon_sizes[@]}"; do
      echo "./usr/share/icons/hicolor/${size}x$size/apps/quorvane-organizer.png"
    done
    echo ./usr/share/icons/hicolor/scalable/apps/quorvane-organizer.svg
    echo ./usr/share/lintian/overrides/quorvane-organizer
    echo ./usr/share/man/man1/quorvane-organizer.1.gz
    echo ./usr/share/metainfo/com.quorvane.organizer.metainfo.xml
  } | LC_ALL=C sort
)
actual_files=$(cd "$root" && find . -type f | LC_ALL=C sort)
if [[ $actual_files == "$expected_files" ]]; then
  echo "ok: exactly the product's files (no harness, no tests)"
else
  echo "FAIL: packaged files differ" >&2
  diff <(echo "$expected_files") <(echo "$actual_files") >&2 || true
  failures=$((failures + 1))
fi

# --- What Debian asks of the packages ------------------------------------------
# lintian judges the source package, the binary package and its -dbgsym
# package as the archive would, with every tag shown, down to the pedantic
# and informational ones, and any tag reported (E:, W:, I:, P:) fails.
# Overrides (O:, each with its reason from debian/ as N: lines) are listed
# for the log; lintian's own --fail-on would count them as tags once shown.
if lintian --pedantic --display-info --show-overrides --fail-on none \
  --tag-display-limit 0 "$changes" >"$work/lintian.log" 2>&1 &&
  ! grep -qE '^[EWIP]: ' "$work/lintian.log"; then
  echo "ok: lintian reports no tag"
  sed 's/^/  lintian: /' "$work/lintian.log"
else
  echo "FAIL: lintian" >&2
  cat "$work/lintian.log" >&2
  failures=$((failures + 1))
fi

# Debian's hardening, every check but control-flow protection: Debian 12's
# C library start files carry no IBT/SHSTK mark, so no executable linked
# against them can have it.
program="$root/usr/bin/quorvane-organizer"
if hardening-check --nocfprotection "$program" >"$work/hardening.log" 2>&1; then
  echo "ok: hardening-check"
else
  echo "FAIL: hardening-check" >&2
  failures=$((failures + 1))
fi
sed 's/^/  hardening-check: /' "$work/hardening.log"

# The symbols stripped from the executable are in the -dbgsym package, under
# the executable's build id, where debuggers look for them.
build_id=$(readelf -n "$program" | sed -n 's/^ *Build ID: *//p')
check "the executable has a build id" test -n "$build_id"
check "the executable is stripped" bash -c "! readelf -S '$program' | grep -q '\.debug_info'"
dpkg-deb -c "$dbgsym" >"$work/dbgsym.list"
check "the -dbgsym package holds the executable's debugging symbols" \
  grep -q "./usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug" "$work/dbgsym.list"

doc="$root/usr/share/doc/quorvane-organizer"
manual="$root/usr/share/man/man1/quorvane-organizer.1.gz"
# gzip -n leaves the header's time stamp at zero (bytes 4-7), so that the
# same sources give the same package.
no_time_stamp() { [[ $(od -An -tx1 -j4 -N4 "$1" | tr -d ' \n') == 00000000 ]]; }
check "changelog and manual page are gzip files without a time stamp" \
  bash -c "gzip -t '$doc/changelog.gz' '$manual'"
check "changelog has no time stamp" no_time_stamp "$doc/changelog.gz"
check "manual page has no time stamp" no_time_stamp "$manual"
zcat "$doc/changelog.gz" >"$work/changelog"
check "the changelog's latest entry is this version" \
  test "$(dpkg-parsechangelog -l "$work/changelog" -S Version)" = "$(field Version)"
check "the changelog names this package" \
  test "$(dpkg-parsechangelog -l "$work/changelog" -S Source)" = quorvane-organizer

# The copyright file in the machine-readable format: a header paragraph with
# Format, then paragraphs with Files, Copyright and License.
copyright_is_machine_readable() {
  awk -v RS= -v FS='\n' '
    NR == 1 { if ($1 !~ /^Format: https:\/\/www\.debian\.org\/doc\/packaging-manuals\/copyright-format\/1\.0\/?$/) bad = 1; next }
    { files = copyright = license = 0
      for (i = 1; i <= NF; i++) {
        if ($i ~ /^Files: /) files = 1
        if ($i ~ /^Copyright: /) copyright = 1
        if ($i ~ /^License: /) license = 1
      }
      if (!(files && copyright && license)) bad = 1; ++paragraphs }
    END { exit bad || paragraphs == 0 }' "$1"
}
check "copyright file is machine-readable" copyright_is_machine_readable "$doc/copyright"

# The manual page renders without a warning and tells what the user needs.
man_text=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$manual" 2>"$work/man.log" | col -b)
check "manual page renders without warnings" test ! -s "$work/man.log"
# shellcheck disable=SC2088  # the manual's own text, not a path to expand
for needle in "quorvane-organizer [FILE]" QUORVANE_SERVER_URL "~/.config/quorvane-organizer/config.json" \
  "\$XDG_DATA_HOME/com.quorvane.organizer" "~/.cache/com.quorvane.organizer" "EXIT STATUS" "101"; do
  check "manual page mentions $needle" grep -qF -- "$needle" <<<"$man_text"
done
# The configuration file's example, as the reader sees it, is JSON the
# program reads: an object with server_url.
example=$(grep -o '{"server_url".*}' <<<"$man_text" || true)
check "the manual page's example configuration ($example) is JSON with server_url" \
  /usr/bin/python3 -c 'import json, sys; assert "server_url" in json.loads(sys.argv[1])' "$example"

png_size() {  # width x height from the PNG header
  local f=$1
  [[ $(head -c 8 "$f" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] || { echo "not-png"; return; }
  echo "$((16#$(od -An -tx1 -j16 -N4 "$f" | tr -d ' \n')))x$((16#$(od -An -tx1 -j20 -N4 "$f" | tr -d ' \n')))"
}
icons="$root/usr/share/icons/hicolor"
for size in "${icon_sizes[@]}"; do
  check "icon ${size}x$size is a ${size}x$size PNG" \
    test "$(png_size "$icons/${size}x$size/apps/quorvane-organizer.png")" = "${size}x$size"
done
# The scalable icon is the same drawing: drawn at 256 pixels by the desktop's
# own loader, it differs from the 256-pixel PNG by little on average.
svg_matches_png() {
  /usr/bin/python3 - "$icons/scalable/apps/quorvane-organizer.svg" \
    "$icons/256x256/apps/quorvane-organizer.png" <<'PY'
import sys
import gi
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf
svg = GdkPixbuf.Pixbuf.new_from_file_at_size(sys.argv[1], 256, 256)
png = GdkPixbuf.Pixbuf.new_from_file(sys.argv[2])
assert (svg.get_width(), svg.get_height(), svg.get_n_channels()) == (256, 256, 4)
a, b = svg.get_pixels(), png.get_pixels()
difference = sum(abs(x - y) for x, y in zip(a, b)) / len(a)
print(f"  mean difference {difference:.2f} of 255")
sys.exit(0 if difference < 4 else 1)
PY
}
check "the scalable icon is the drawing of the PNG icons" svg_matches_png

desktop="$root/usr/share/applications/quorvane-organizer.desktop"
metainfo="$root/usr/share/metainfo/com.quorvane.organizer.metainfo.xml"
check "launcher entry passes desktop-file-validate" desktop-file-validate "$desktop"
check "metainfo passes appstreamcli validate" appstreamcli validate --pedantic --no-net "$metainfo"

key() { sed -n "s/^$1=//p" "$desktop"; }
check "launcher Name" test "$(key Name)" = "Quorvane Organizer"
check "launcher Exec" test "$(key Exec)" = "quorvane-organizer %f"
check "launcher Icon names the installed icons" test "$(key Icon)" = quorvane-organizer
check "launcher Categories" test "$(key Categories)" = "Office;"
# The types associate_files registers the program for, so that the desktop
# offers it for them from the start.
check "launcher MimeType" test "$(key MimeType)" = "text/markdown;text/plain;"
check "metainfo launches this entry" \
  grep -q '<launchable type="desktop-id">quorvane-organizer.desktop</launchable>' "$metainfo"

# --- Start the installed executable under Xvfb ----------------------------------
# -displayfd: Xvfb picks a free display itself and writes its number. Other
# servers on this machine may not hold lock files, so a display that answers
# is what counts; try again on another if it does not.
start_xvfb() {
  for _ in 1 2 3 4 5; do
    rm -f "$work/display"
    Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
    xvfb_pid=$!
    for _ in $(seq 1 100); do [[ -s $work/display ]] && break; sleep 0.05; done
    if [[ -s $work/display ]] && xprop -display ":$(cat "$work/display")" -root >/dev/null 2>&1; then
      DISPLAY=":$(cat "$work/display")"
      export DISPLAY
      return 0
    fi
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=
  done
  return 1
}
start_xvfb || { echo "$0: Xvfb did not start" >&2; exit 1; }

mkdir -p "$work/home"
# A loopback port that refuses connections: the window opens on the engine's
# error page without any network. No session bus: nothing is started for one.
env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$work/home" \
  QUORVANE_SERVER_URL=http://127.0.0.1:9/ DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" \
  "$root/usr/bin/quorvane-organizer" >"$work/program.log" 2>&1 &
program_pid=$!

window=
for _ in $(seq 1 200); do
  window=$(xdotool search --all --pid "$program_pid" --name '^Quorvane Organizer$' 2>/dev/null | head -n 1 || true)
  [[ -n $window ]] && break
  kill -0 "$program_pid" 2>/dev/null || break
  sleep 0.1
done
if [[ -z $window ]]; then
  echo "FAIL: the installed executable opened no window titled \"Quorvane Organizer\"" >&2
  cat "$work/program.log" >&2
  exit 1
fi
echo "ok: the installed executable opened its window"

# WM_CLASS(STRING) = "instance", "class": the launcher's StartupWMClass must be
# the class, or docks cannot tie the window to its launcher.
wm_class=$(xprop -id "$window" WM_CLASS | sed -n 's/.*= "\(.*\)", "\(.*\)"$/\2/p')
check "StartupWMClass ($(key StartupWMClass)) is the window's class ($wm_class)" \
  test "$(key StartupWMClass)" = "$wm_class"

status=0
if [[ -n ${QUORVANE_CLOSE_WINDOW:-} ]]; then
  "$QUORVANE_CLOSE_WINDOW" "$window"
  for _ in $(seq 1 100); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
  wait "$program_pid" || status=$?
  program_pid=
  check "closing the window ends the program with status 0" test "$status" -eq 0
else
  kill "$program_pid"
  wait "$program_pid" || true
  program_pid=
fi

if ((failures > 0)); then
  echo "$failures packaging check(s) failed" >&2
  exit 1
fi
echo "all packaging checks passed"
