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
find_window() { win=$(xdotool search --onlyvisible --name "^$TITLE" 2>/dev/null | head -1); [ -n "$win" ]; }
until_true 120 find_window || fail "the program's window did not appear"
# The window is built before it is mapped; the form takes keys once Tk has drawn it.
viewable() { xwininfo -id "$win" 2>/dev/null | grep -q "IsViewable"; }
until_true 60 viewable || fail "the program's window was not shown"

db="$user_dir/HalvoranSoftware/AmateurRadioLogbook/logbook.db"
until_true 60 test -f "$db" || fail "no logbook.db in AppData\\Local\\HalvoranSoftware\\AmateurRadioLogbook"
# Without a window manager a Wine window takes the keyboard after a click (here into the Callsign
# field, the second of the New QSO form at 1280 × 820); the first key that reaches Wine before it has
# made the window active is dropped (a Shift is sent first), so an attempt whose contact does not arrive is typed again over
# the selected text (Ctrl+/ selects an entry's text in Tk on Windows).
saved() { [ "$(sqlite3 "file:$db?mode=ro" "SELECT count(*) FROM qsos WHERE callsign = 'W1AW' AND frequency = '14.074'" 2>/dev/null)" -ge 1 ] 2>/dev/null; }
for attempt in 1 2 3 4 5 6; do
  xdotool mousemove --window "$win" 396 134 click 1
  xdotool key shift   # the first key after the click makes Wine activate the window
  xdotool key ctrl+slash
  xdotool type --delay 40 "W1AW"
  xdotool key Tab ctrl+slash
  xdotool type --delay 40 "14.074"
  xdotool key ctrl+s
  if until_true 15 saved; then break; fi
done
if ! saved; then
  xwd -root -silent >"${E2E_SCREEN_DUMP:-/dev/null}" 2>/dev/null || true
  fail "the contact W1AW 14.074 is not in logbook.db: $(sqlite3 "$db" 'SELECT * FROM qsos' 2>&1)"
fi

WINEPREFIX=$WINEPREFIX /usr/lib/wine/wineserver64 -k 2>/dev/null || true
"$WINE" "$inst/Uninstall.exe" /S "_?=$(WINEPREFIX=$WINEPREFIX "$WINE" winepath -w "$inst" 2>/dev/null)" >/dev/null 2>&1 || true
[ ! -e "$inst/bin/halvoran-logbook.exe" ] || fail "the uninstaller left the program"
[ -f "$db" ] || fail "the uninstaller removed the log"
echo "installer_e2e: installed, saved W1AW 14.074 into $db, uninstalled with the log kept"
