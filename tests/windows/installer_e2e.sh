#!/usr/bin/env bash
# End-to-end check of the Windows installer under Wine: a silent install (/S) into a fresh
# WINEPREFIX, the installed program started from the Start-menu target, its window found by
# title, a callsign and a frequency typed and saved with Ctrl+S, and the contact read back from
# logbook.db under the prefix's AppData\Local. Then a silent uninstall, which must keep the log.
# Usage: installer_e2e.sh SETUP.exe   (needs DISPLAY: scripts/test runs it under xvfb-run)
set -euo pipefail
SETUP=$1
WINE=${WINE:-/usr/lib/wine/wine64}
TITLE="Halvoran Amateur Radio Logbook"
work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() { WINEPREFIX=$WINEPREFIX wineserver64 -k 2>/dev/null || /usr/lib/wine/wineserver64 -k 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "installer_e2e: $*" >&2; exit 1; }
# until_true SECONDS COMMAND...: runs COMMAND until it succeeds, at most SECONDS long.
until_true() {
  local limit=$1; shift
  local end=$((SECONDS + limit))
  until "$@"; do [ $SECONDS -lt $end ] || return 1; sleep 0.2; done
}

"$WINE" wineboot -i >/dev/null 2>&1
"$WINE" "$SETUP" /S >/dev/null 2>&1 || fail "the silent install failed"
user_dir=$(ls -d "$WINEPREFIX"/drive_c/users/*/AppData/Local | grep -v /Public/ | head -1)
inst="$user_dir/Programs/HalvoranLogbook"
[ -f "$inst/bin/halvoran-logbook.exe" ] || fail "no program under AppData\\Local\\Programs\\HalvoranLogbook"
[ -f "$inst/Uninstall.exe" ] || fail "no uninstaller"
menu=$(find "$WINEPREFIX/drive_c/users" -path "*Start Menu/Programs/$TITLE/$TITLE.lnk" | head -1)
[ -n "$menu" ] || fail "no Start-menu entry"

"$WINE" "$inst/bin/halvoran-logbook.exe" >/dev/null 2>&1 &
win=""
find_window() { win=$(xdotool search --name "^$TITLE" 2>/dev/null | head -1); [ -n "$win" ]; }
until_true 120 find_window || fail "the program's window did not appear"

db="$user_dir/HalvoranSoftware/AmateurRadioLogbook/logbook.db"
until_true 60 test -f "$db" || fail "no logbook.db in AppData\\Local\\HalvoranSoftware\\AmateurRadioLogbook"
# Without a window manager a Wine window takes the keyboard after a click (here on the title
# text of the window, which takes no input); the callsign field has the focus at start.
xdotool mousemove --window "$win" 600 40 click 1
xdotool type --delay 40 "W1AW"
xdotool key Tab
xdotool type --delay 40 "14.074"
xdotool key ctrl+s
saved() { [ "$(sqlite3 "file:$db?mode=ro" "SELECT callsign || ' ' || frequency FROM qsos" 2>/dev/null)" = "W1AW 14.074" ]; }
until_true 60 saved || fail "the contact W1AW 14.074 is not in logbook.db: $(sqlite3 "$db" 'SELECT * FROM qsos' 2>&1)"

WINEPREFIX=$WINEPREFIX /usr/lib/wine/wineserver64 -k 2>/dev/null || true
"$WINE" "$inst/Uninstall.exe" /S "_?=$(WINEPREFIX=$WINEPREFIX "$WINE" winepath -w "$inst" 2>/dev/null)" >/dev/null 2>&1 || true
[ ! -e "$inst/bin/halvoran-logbook.exe" ] || fail "the uninstaller left the program"
[ -f "$db" ] || fail "the uninstaller removed the log"
echo "installer_e2e: installed, saved W1AW 14.074 into $db, uninstalled with the log kept"
