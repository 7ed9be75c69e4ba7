#!/bin/bash
# associate_files invoked from a page of the real program, then the result
# checked with the desktop's own tools in the same private home, with the XDG
# base variables unset as in a fresh login.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
: "${QUORVANE_HARNESS:?QUORVANE_HARNESS must name the built test harness}"
for tool in python3 Xvfb xdotool desktop-file-validate update-desktop-database xdg-mime gio; do
  command -v "$tool" >/dev/null || { echo "missing tool: $tool" >&2; exit 1; }
done

export PYTHONDONTWRITEBYTECODE=1  # nothing written next to the e2e kit
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export HOME="$home"
unset XDG_DATA_HOME XDG_CONFIG_HOME XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION \
      GNOME_DESKTOP_SESSION_ID

failures=0
check() {  # check DESCRIPTION EXPECTED ACTUAL
  if [[ "$2" == "$3" ]]; then
    echo "ok: $1"
  else
    printf 'FAIL: %s\n  expected: %q\n  actual:   %q\n' "$1" "$2" "$3" >&2
    failures=$((failures + 1))
  fi
}

# A desktop in use: another program of the user's is the default for both
# types, and the defaults file holds a comment and other groups.
mkdir -p "$home/.local/share/applications" "$home/.config"
printf '%s\n' '[Desktop Entry]' 'Type=Application' 'Name=Other' 'Exec=/bin/true %f' \
  'MimeType=text/markdown;text/plain;' >"$home/.local/share/applications/other.desktop"
printf '%s\n' '# my own' '[Default Applications]' 'text/markdown=other.desktop' \
  'image/png=other.desktop' '' '[Added Associations]' 'text/plain=other.desktop;' \
  >"$home/.config/mimeapps.list"

replies="$(python3 "$here/associate_through_harness.py" "$home")"

entry="$home/.local/share/applications/quorvane-ledgix.desktop"
reply="Associations créées : $entry (relancez le gestionnaire de fichiers)"
check "reply to the first run" "$reply" "$(sed -n 1p <<<"$replies")"
check "reply to the second run" "$reply" "$(sed -n 2p <<<"$replies")"

# The entry starts the executable that ran the command.
program="$(readlink -f "$QUORVANE_HARNESS")"
if [[ "$program" =~ ^[A-Za-z0-9/._+-]+$ ]]; then
  check "Exec line" "Exec=$program %f" "$(grep '^Exec=' "$entry")"
fi

validation="$(desktop-file-validate "$entry" 2>&1)" && status=0 || status=$?
check "desktop-file-validate accepts the entry" 0 "$status"
check "desktop-file-validate errors" "" "$(grep 'error:' <<<"$validation" || true)"
[[ "$status" == 0 ]] || echo "$validation" >&2

# Our lines in the groups the file had, every other line kept; the second
# run changes nothing.
check "defaults file" \
  "$(printf '%s\n' '# my own' '[Default Applications]' 'text/markdown=quorvane-ledgix.desktop;' \
       'image/png=other.desktop' 'text/plain=quorvane-ledgix.desktop;' '' '[Added Associations]' \
       'text/plain=quorvane-ledgix.desktop;other.desktop;' 'text/markdown=quorvane-ledgix.desktop;'
     printf _)" \
  "$(cat "$home/.config/mimeapps.list"; printf _)"
check "nothing left beside the defaults file" "" "$(compgen -G "$home/.config/.mimeapps.list*" || true)"

check "update-desktop-database ran on the applications folder" yes \
  "$(grep -q 'quorvane-ledgix.desktop' "$home/.local/share/applications/mimeinfo.cache" \
     && echo yes || echo no)"

for type in text/markdown text/plain; do
  check "xdg-mime default for $type" quorvane-ledgix.desktop "$(xdg-mime query default "$type")"
  check "gio default for $type" quorvane-ledgix.desktop \
    "$(gio mime "$type" | sed -n 's/^Default application for .*: //p')"
done

exit $((failures > 0))
