#!/usr/bin/env bash
# End-to-end check of the Windows installer under Wine: a silent install (/S) into a fresh
# WINEPREFIX, the installed program started through its Start-menu entry, its window found by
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

# Started through its Start-menu entry, as a user starts it.
"$WINE" start /unix "$menu" >/dev/null 2>&1 &
# Each step waits on the event it needs, never on the clock: the window mapped (xdotool search
# --sync), the log opened (logbook.db), the window holding the X keyboard focus (windowfocus
# --sync). Without a window manager nothing else gives a Wine window the focus, and Wine drops
# keys that arrive for a window that is not active; X delivers the FocusIn before any key sent
# after it, so Wine has made the window active by the time the first key reaches it.
win=$(timeout 120 xdotool search --sync --onlyvisible --name "^$TITLE" 2>/dev/null | head -1) || true
[ -n "$win" ] || fail "the program's window did not appear"
db="$user_dir/HalvoranSoftware/AmateurRadioLogbook/logbook.db"
until_true 60 test -f "$db" || fail "no logbook.db in AppData\\Local\\HalvoranSoftware\\AmateurRadioLogbook"
timeout 30 xdotool windowfocus --sync "$win" || fail "the program's window did not take the keyboard focus"
[ "$(xdotool getwindowfocus)" = "$win" ] || fail "the keyboard focus is not on the program's window"

# A click into Callsign (the second field of the New QSO form at 1280 × 820); the frequency is the
# next field (Tab). Typed once: a dropped or doubled key shows as a wrong callsign or frequency in
# the stored contact.
xdotool mousemove --window "$win" 333 116 click 1
xdotool type --delay 40 "W1AW"
xdotool key Tab ctrl+slash
xdotool type --delay 40 "14.074"
xdotool key ctrl+s
rows() { sqlite3 "file:$db?mode=ro" "SELECT callsign || ' ' || frequency FROM qsos" 2>/dev/null; }
stored() { [ -n "$(rows)" ]; }
until_true 60 stored || {
  xwd -root -silent >"${E2E_SCREEN_DUMP:-/dev/null}" 2>/dev/null || true
  fail "no contact reached logbook.db"
}
[ "$(rows)" = "W1AW 14.074" ] || fail "logbook.db holds '$(rows)', not 'W1AW 14.074'"

WINEPREFIX=$WINEPREFIX /usr/lib/wine/wineserver64 -k 2>/dev/null || true
"$WINE" "$inst/Uninstall.exe" /S "_?=$(WINEPREFIX=$WINEPREFIX "$WINE" winepath -w "$inst" 2>/dev/null)" >/dev/null 2>&1 || true
[ ! -e "$inst/bin/halvoran-logbook.exe" ] || fail "the uninstaller left the program"
[ -f "$db" ] || fail "the uninstaller removed the log"
echo "installer_e2e: installed, saved W1AW 14.074 into $db, uninstalled with the log kept"
