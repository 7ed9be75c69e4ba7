#!/usr/bin/env bash
# Builds the Debian package from a configured and built build folder, unpacks
# it into a fresh root and checks what a user's machine would get: the files
# in their places and nothing else, Debian's package checker (lintian) with
# not one error or warning, the copyright file, changelog and manual page it
# asks for, the launcher entry and metainfo as the desktop tools judge them,
# and the installed executable opening its window under Xvfb with the
# WM_CLASS that the launcher entry names.
#
#   tests/packaging/test_package.sh BUILD-DIR
#
# QUORVANE_CLOSE_WINDOW (optional): a helper that sends WM_DELETE_WINDOW to a
# window id; without it the program is ended with SIGTERM.
set -euo pipefail

build_dir=$(cd "${1:?usage: $0 BUILD-DIR}" && pwd)
for tool in cpack dpkg-deb dpkg-shlibdeps dpkg-parsechangelog lintian man desktop-file-validate \
  appstreamcli Xvfb xdotool xprop; do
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

# --- Build the package (output and staging in our own folder) -----------------
if ! cpack --config "$build_dir/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  echo "FAIL: cpack" >&2
  exit 1
fi
debs=("$work"/out/quorvane-organizer_*.deb)
[[ -f ${debs[0]} ]] || { echo "FAIL: no .deb written" >&2; cat "$work/cpack.log" >&2; exit 1; }
deb=${debs[0]}
echo "built $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
check "package name" test "$(field Package)" = quorvane-organizer
check "version" test "$(field Version)" = 0.1.0
check "description" test "$(field Description | head -n 1)" = "Quorvane Organizer - Desktop"
# Computed from the binary by dpkg-shlibdeps, so the engine must be among them.
check "dependencies computed from the binary" \
  grep -q 'libwebkit2gtk-4\.1-0' <<<"$(field Depends)"
check "no maintainer scripts" test -z "$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -E 'preinst|postinst|prerm|postrm' || true)"

# --- Unpack into a fresh root ---------------------------------------------------
root="$work/root"
dpkg-deb -x "$deb" "$root"
expected_files="./usr/bin/quorvane-organizer
./usr/share/applications/quorvane-organizer.desktop
./usr/share/doc/quorvane-organizer/changelog.gz
./usr/share/doc/quorvane-organizer/copyright
./usr/share/icons/hicolor/128x128/apps/quorvane-organizer.png
./usr/share/icons/hicolor/128x128@2/apps/quorvane-organizer.png
./usr/share/icons/hicolor/256x256/apps/quorvane-organizer.png
./usr/share/icons/hicolor/32x32/apps/quorvane-organizer.png
./usr/share/man/man1/quorvane-organizer.1.gz
./usr/share/metainfo/com.quorvane.organizer.metainfo.xml"
actual_files=$(cd "$root" && find . -type f | LC_ALL=C sort)
if [[ $actual_files == "$expected_files" ]]; then
  echo "ok: exactly the product's files (no harness, no tests)"
else
  echo "FAIL: packaged files differ" >&2
  diff <(echo "$expected_files") <(echo "$actual_files") >&2 || true
  failures=$((failures + 1))
fi

# --- What Debian asks of the package -------------------------------------------
# lintian judges the .deb as the archive would; any error (E:) or warning (W:)
# fails. Informational tags (I:) are shown for the log.
if lintian --fail-on error,warning --display-info --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1; then
  echo "ok: lintian reports no error and no warning"
  sed 's/^/  lintian: /' "$work/lintian.log"
else
  echo "FAIL: lintian" >&2
  cat "$work/lintian.log" >&2
  failures=$((failures + 1))
fi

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
  "\$XDG_DATA_HOME/com.quorvane.organizer" "EXIT STATUS" "101"; do
  check "manual page mentions $needle" grep -qF -- "$needle" <<<"$man_text"
done

png_size() {  # width x height from the PNG header
  local f=$1
  [[ $(head -c 8 "$f" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] || { echo "not-png"; return; }
  echo "$((16#$(od -An -tx1 -j16 -N4 "$f" | tr -d ' \n')))x$((16#$(od -An -tx1 -j20 -N4 "$f" | tr -d ' \n')))"
}
for entry in 32x32:32x32 128x128:128x128 256x256:256x256 128x128@2:256x256; do
  dir=${entry%%:*}
  size=${entry##*:}
  check "icon $dir is a $size PNG" \
    test "$(png_size "$root/usr/share/icons/hicolor/$dir/apps/quorvane-organizer.png")" = "$size"
done

desktop="$root/usr/share/applications/quorvane-organizer.desktop"
metainfo="$root/usr/share/metainfo/com.quorvane.organizer.metainfo.xml"
check "launcher entry passes desktop-file-validate" desktop-file-validate "$desktop"
check "metainfo passes appstreamcli validate" appstreamcli validate --no-net "$metainfo"

key() { sed -n "s/^$1=//p" "$desktop"; }
check "launcher Name" test "$(key Name)" = "Quorvane Organizer"
check "launcher Exec" test "$(key Exec)" = "quorvane-organizer %f"
check "launcher Icon names the installed icons" test "$(key Icon)" = quorvane-organizer
check "launcher Categories" test "$(key Categories)" = "Office;"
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
