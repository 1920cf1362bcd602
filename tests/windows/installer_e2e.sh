#!/usr/bin/env bash
# End-to-end check of the Windows installer under Wine: a silent install (/S) into a fresh
# WINEPREFIX, the installed program started through its Start-menu entry, its window found by
# title, a callsign and a frequency typed and saved with Ctrl+S, and the contact read back from
# logbook.db under the prefix's AppData\Local. Then a silent uninstall, which must keep the log.
# Usage: installer_e2e.sh SETUP.exe FOREGROUND.exe   (needs DISPLAY: scripts/test runs it under xvfb-run)
set -euo pipefail
SETUP=$1
FOREGROUND=$2   # tests/tools/foreground.cpp, cross-built: waits until Wine has made the window active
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
# A crash ends the program with its backtrace instead of behind Wine's crash dialog.
"$WINE" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
"$WINE" "$SETUP" /S >/dev/null 2>&1 || fail "the silent install failed"
user_dir=$(ls -d "$WINEPREFIX"/drive_c/users/*/AppData/Local | grep -v /Public/ | head -1)
inst="$user_dir/Programs/HalvoranLogbook"
[ -f "$inst/bin/halvoran-logbook.exe" ] || fail "no program under AppData\\Local\\Programs\\HalvoranLogbook"
[ -f "$inst/Uninstall.exe" ] || fail "no uninstaller"
compgen -G "$inst/lib/tcl8/8.5/msgcat-*.tm" >/dev/null || fail "no Tcl modules (msgcat) under lib/tcl8"
menu=$(find "$WINEPREFIX/drive_c/users" -path "*Start Menu/Programs/$TITLE/$TITLE.lnk" | head -1)
[ -n "$menu" ] || fail "no Start-menu entry"

# Started through its Start-menu entry, as a user starts it.
"$WINE" start /unix "$menu" >/dev/null 2>&1 &
# Each step waits on the event it needs, never on the clock: the window mapped (xdotool search
# --sync), the log opened (logbook.db), the window holding the X keyboard focus (windowfocus
# --sync), then Wine's own activation of it. Without a window manager Wine makes a window active
# only on a click, and does so after the click has been delivered; keys that arrive before that
# are dropped. So a click on the window's heading, then tools/foreground (run under Wine) waits
# until the window is the foreground one with a keyboard focus, and only then the typing starts.
# (A search may end early with an X error when another window of Wine's goes away meanwhile.)
win=""
find_window() { win=$(timeout 120 xdotool search --sync --onlyvisible --name "^$TITLE" 2>/dev/null | head -1); [ -n "$win" ]; }
until_true 120 find_window || fail "the program's window did not appear"
db="$user_dir/HalvoranSoftware/AmateurRadioLogbook/logbook.db"
until_true 60 test -f "$db" || fail "no logbook.db in AppData\\Local\\HalvoranSoftware\\AmateurRadioLogbook"
timeout 30 xdotool windowfocus --sync "$win" || fail "the program's window did not take the keyboard focus"
[ "$(xdotool getwindowfocus)" = "$win" ] || fail "the keyboard focus is not on the program's window"
# A click that reaches Wine before it takes clicks is lost; then the window is clicked again.
active=0
for attempt in 1 2 3 4 5 6; do
  xdotool mousemove --window "$win" 200 20 click 1
  if "$WINE" "$FOREGROUND" "$TITLE" 10 >/dev/null 2>"$work/foreground.txt"; then active=1; break; fi
done
[ $active -eq 1 ] || fail "the program's window did not become active under Wine: $(cat "$work/foreground.txt")"

# enter X Y TEXT: a click into the field at X,Y of the window, its text replaced by TEXT (Ctrl+/
# selects an entry's text in Tk on Windows) and read back through the clipboard (Ctrl+C). Wine may
# still drop the first key after a click, so an attempt whose read-back differs is typed again
# over the field's whole text; nothing is saved until both fields hold exactly what was typed.
enter() {
  local attempt
  for attempt in 1 2 3 4 5; do
    "$WINE" "$FOREGROUND" --clear >/dev/null 2>&1 || true
    xdotool mousemove --window "$win" "$1" "$2" click 1
    xdotool key ctrl+slash
    xdotool type --delay 40 "$3"
    xdotool key ctrl+slash ctrl+c
    "$WINE" "$FOREGROUND" --clipboard "$3" 10 >/dev/null 2>"$work/clipboard.txt" && return 0
  done
  fail "the field at $1,$2 did not take '$3': $(cat "$work/clipboard.txt")"
}
# Callsign and Frequency MHz, the second and third fields of the New QSO form at 1280 × 820.
enter 333 116 W1AW
enter 536 116 14.074
xdotool key ctrl+s
rows() { sqlite3 "file:$db?mode=ro" "SELECT callsign || ' ' || frequency FROM qsos" 2>/dev/null; }
stored() { [ -n "$(rows)" ]; }
until_true 60 stored || {
  xwd -root -silent >"${E2E_SCREEN_DUMP:-/dev/null}" 2>/dev/null || true
  fail "no contact reached logbook.db"
}
[ "$(rows)" = "W1AW 14.074" ] || fail "logbook.db holds '$(rows)', not 'W1AW 14.074'"

WINEPREFIX=$WINEPREFIX /usr/lib/wine/wineserver64 -k 2>/dev/null || true
# -k only asks the server to end: the next Wine program could reach it while it ends and fail.
WINEPREFIX=$WINEPREFIX /usr/lib/wine/wineserver64 -w 2>/dev/null || true
"$WINE" "$inst/Uninstall.exe" /S "_?=$(WINEPREFIX=$WINEPREFIX "$WINE" winepath -w "$inst" 2>/dev/null)" >/dev/null 2>&1 || true
[ ! -e "$inst/bin/halvoran-logbook.exe" ] || fail "the uninstaller left the program"
[ -f "$db" ] || fail "the uninstaller removed the log"
echo "installer_e2e: installed, saved W1AW 14.074 into $db, uninstalled with the log kept"
