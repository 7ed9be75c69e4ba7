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

# Written once, not again by the second run.
check "defaults file" \
  "$(printf '\n[Default Applications]\ntext/markdown=quorvane-ledgix.desktop\ntext/plain=quorvane-ledgix.desktop\n_')" \
  "$(cat "$home/.config/mimeapps.list"; printf _)"

check "update-desktop-database ran on the applications folder" yes \
  "$(grep -q 'quorvane-ledgix.desktop' "$home/.local/share/applications/mimeinfo.cache" \
     && echo yes || echo no)"

for type in text/markdown text/plain; do
  check "xdg-mime default for $type" quorvane-ledgix.desktop "$(xdg-mime query default "$type")"
  check "gio default for $type" quorvane-ledgix.desktop \
    "$(gio mime "$type" | sed -n 's/^Default application for .*: //p')"
done

exit $((failures > 0))
