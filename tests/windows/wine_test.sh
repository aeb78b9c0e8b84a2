#!/usr/bin/env bash
# The Windows programs under Debian's wine: the in-process tests; the
# capture tool's whole run (every picture, the sound and the trace) equal to
# the Linux build's; a non-ASCII output folder; the video export's process
# handling with a stand-in ffmpeg.exe; and the window under Xvfb
# with a window manager and a PulseAudio null sink: the show plays with its
# music and level bars, a key ends it with exit 0, closing the window ends
# it, Ctrl+C ends it with 130, and the module file is never someone else's
# (a taken name, a replaced file) and never left behind.
#   wine_test.sh WINDOWS-BUILD HOST-BUILD
set -euo pipefail
out="$(realpath "$1")"
host="$(realpath "$2")"
here="$(cd "$(dirname "$0")/.." && pwd)"

. "$here/support/xvfb.sh"
require_tools wine import pulseaudio pactl evilwm
cd "$work"

export WINEPREFIX="$out/wine"  # the tests' own, never the user's
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko installer dialogs
# Paths in the UTF-8 locale, so that wine hands non-ASCII arguments on as they
# are; the programs' own code page is UTF-8 by their manifest.
export LC_ALL=C.UTF-8
# The display first: wine's desktop process, started with the first program,
# keeps the display it found for all that follow.
start_xvfb
start_wm
[ -f "$WINEPREFIX/system.reg" ] || wineboot -i >/dev/null 2>&1 || fail "wineboot could not make the wine prefix"

vorka="$out/vorka.exe"
capture="$out/vorka-capture.exe"
passed=0
ok() { echo "ok: $*"; passed=$((passed + 1)); }

# --- vorka_tests.exe: the in-process tests (the whole-run fingerprint among
# them) and the capture tool's process tests ---
wine "$out/vorka_tests.exe" --gtest_brief=1 >tests.log 2>&1 || { tail -n 40 tests.log; fail "vorka_tests.exe failed"; }
grep -q '^\[  PASSED  \]' tests.log || fail "vorka_tests.exe ran no test"
ok "vorka_tests.exe (in-process and the capture tool as a process): $(grep '^\[==========\]' tests.log | tail -n 1)"

# --- the capture tool: the same run as Linux's, byte for byte ---
# Every picture, the sound as heard and the trace of seed 1, and a run with a
# key and no sound card; the Linux build's capture tool gives the reference.
# capture_run DIR COMMAND...: the run in a folder of its own.
capture_run() {
  local dir=$1
  shift
  mkdir "$dir"
  (cd "$dir" && "$@" --trace trace.txt --wav sound.wav --frames frames >out.txt 2>err.txt) ||
    fail "$dir: exit $? ($(cat "$dir/err.txt"))"
}
for run in "--seed 1" "--seed 7 --key-at 2500 --no-sound"; do
  rm -rf win linux
  # shellcheck disable=SC2086 # the options are words
  capture_run linux "$host/vorka-capture" $run
  # shellcheck disable=SC2086
  capture_run win wine "$capture" $run
  [ "$(ls win/frames | wc -l)" = "$(ls linux/frames | wc -l)" ] || fail "$run: not as many pictures as on Linux"
  diff -r linux/frames win/frames >/dev/null || fail "$run: pictures differ from Linux's"
  cmp -s linux/sound.wav win/sound.wav || fail "$run: the sound differs from Linux's"
  cmp -s linux/trace.txt win/trace.txt || fail "$run: the trace differs from Linux's"
  cmp -s linux/out.txt win/out.txt || fail "$run: the console lines differ from Linux's"
  ok "vorka-capture.exe $run: $(ls win/frames | wc -l) pictures, sound and trace equal to Linux's"
done
rm -rf win linux

# A folder named in letters beyond ASCII and the Windows-1252 code page.
folder='bilder-äöü-€-ж'
wine "$capture" --seed 1 --key-at 2 --no-sound --last 3 --frames "$folder" >/dev/null 2>err.txt ||
  fail "--frames $folder: $(cat err.txt)"
[ -f "$folder/000003.png" ] || fail "--frames $folder: no pictures under that name ($(ls))"
rm -rf "$folder"
ok "vorka-capture.exe writes into a non-ASCII folder"

# Command lines that end before any show, and output failures: the same exit
# code, standard output and standard error as Linux's programs (help texts
# byte for byte, no carriage returns; usage errors 64, output errors 74).
touch afile
while IFS='|' read -r program args; do
  # shellcheck disable=SC2086 # the arguments are words
  { status=0; wine "$out/$program.exe" $args >win.out 2>win.err || status=$?; }
  # shellcheck disable=SC2086
  { linux=0; "$host/$program" $args >linux.out 2>linux.err || linux=$?; }
  [ "$status" = "$linux" ] || fail "$program $args: exit $status, Linux's $linux ($(cat win.err))"
  cmp -s win.out linux.out || fail "$program $args: standard output differs from Linux's"
  cmp -s win.err linux.err || fail "$program $args: standard error differs: $(cat win.err) / $(cat linux.err)"
done <<'CASES'
vorka|--help
vorka|--version
vorka|--window 10x10
vorka|--scale 2 --window 640x480
vorka-capture|--help
vorka-capture|--seed x
vorka-capture|--bogus
vorka-capture|--key-at 5 --video out.avi
vorka-capture|--seed 1 --last 1 --frames afile
vorka-capture|--seed 1 --last 1 --trace nodir/trace.txt
vorka-capture|--seed 1 --wav nodir/sound.wav
CASES
[ "$(find . -newer afile -name '*.png' | wc -l)" = 0 ] || fail "a refused command line wrote pictures"
rm -f afile win.* linux.*
ok "refused command lines and output failures end as on Linux (exit codes, help and error lines)"

# --- the video export, through a stand-in ffmpeg.exe on the PATH ---
# Debian has no Windows ffmpeg: the test's own (tests/windows/ffmpeg_standin.cpp)
# reads the frame and sound pipes to their ends and writes what it got into
# the file it is handed. Each case: exit code, the line said, the files left.
export WINEPATH
WINEPATH="$(winepath -w "$out/standin")"
frame_bytes=$((640 * 480 * 3 / 2))
# export MODE: the run with the stand-in told MODE; sets $status.
export_run() {
  rm -f show.mp4
  status=0
  VORKA_STANDIN=$1 wine "$capture" --seed 1 --key-at 40 --size 640x480 --video show.mp4 >out.txt 2>err.txt ||
    status=$?
  leftovers=$(find . -maxdepth 1 -name '.show-*')
  [ -z "$leftovers" ] || fail "export $1: left behind $leftovers"
}
export_run ""
[ "$status" = 0 ] || fail "export: exit $status ($(cat err.txt))"
frames=$(sed -n 's/^frames //p' show.mp4)
sound=$(sed -n 's/^sound //p' show.mp4)
[ "${frames:-0}" -gt 0 ] && [ $((frames % frame_bytes)) = 0 ] || fail "export: $frames bytes of frames, not whole 640x480 ones"
[ "${sound:-0}" -gt 0 ] && [ $((sound % 4)) = 0 ] || fail "export: $sound bytes of sound"
ok "vorka-capture.exe --video: $((frames / frame_bytes)) frames and $((sound / 4)) sound frames through the pipes, the output sought in and renamed"
while IFS='|' read -r mode line; do
  export_run "$mode"
  [ "$status" = 74 ] || fail "export with an ffmpeg that does $mode: exit $status, expected 74"
  [[ "$(cat err.txt)" == "vorka-capture: ffmpeg failed: $line"* ]] || fail "export $mode: said $(cat err.txt)"
  [ ! -e show.mp4 ] || fail "export $mode: show.mp4 written"
done <<'CASES'
fail|standin: told to fail
exit|it ended with exit code 3
stall|it stopped reading its input
CASES
ok "an ffmpeg that fails, exits early or stops reading ends the export with 74, its reason and nothing left"
# Killed outright (no clean-up of ours runs), the capture tool takes its
# ffmpeg with it: the job object ends what it holds.
# standins: the stand-in ffmpeg.exe processes of this wine prefix (wine
# shows a process by its argv).
standins() {
  local p
  for p in $(pgrep -f '^ffmpeg .* fd:$'); do
    tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && echo "$p"
  done
  return 0
}
VORKA_STANDIN=stall wine "$capture" --seed 1 --size 640x480 --video show.mp4 >/dev/null 2>&1 &
capture_pid=$!
for _ in $(seq 100); do [ -z "$(standins)" ] || break; sleep 0.1; done
standin=$(standins)
[ -n "$standin" ] || fail "the stand-in ffmpeg.exe never started"
kill -KILL "$capture_pid"
wait "$capture_pid" 2>/dev/null || true
for _ in $(seq 50); do [ -n "$(standins)" ] || break; sleep 0.1; done
# shellcheck disable=SC2086 # pids
[ -z "$(standins)" ] || { kill -KILL $standin; fail "ffmpeg.exe outlived the killed capture tool"; }
rm -f .show-*.mp4 vorka.mod  # a kill leaves them: no clean-up of ours runs
ok "ffmpeg.exe ends with a capture tool that is killed"

# --- the window, with a sound card ---
# A PulseAudio of the test's own with a null sink: wine plays into it, so SDL
# finds a real device.
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
HOME="$work" pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disallow-module-loading \
  --load="module-null-sink sink_name=vorka" --load="module-native-protocol-unix" >pulse.log 2>&1 &
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl info >/dev/null 2>&1 || fail "PulseAudio did not start: $(cat pulse.log)"

# window_shot NAME: the window's picture in NAME.png; sets $colours.
window_shot() {
  import -window root "$1.png"
  colours="$(convert "$1.png" -crop 640x480+80+60 +repage -format '%k' info:)"
}

# The whole show: its music, its level bars, and a key at the end.
echo "precious" >vorka.mod  # a file of the viewer's own under the module's name
wine "$vorka" >out.txt 2>err.txt &
pid=$!
wait_for_window
eval "$(xdotool getwindowgeometry --shell "$window")"
[ "$WIDTH" = 640 ] && [ "$HEIGHT" = 480 ] || fail "window is ${WIDTH}x${HEIGHT}, expected 640x480 on an 800x600 screen"
sleep 2
window_shot title
[ "$colours" -gt 1 ] || fail "the window shows a single colour after 2 s"
ours="$(ls vorka-*.mod 2>/dev/null || true)"
[ -n "$ours" ] || fail "no module file of its own beside the taken vorka.mod: $(ls)"
[ "$(cat vorka.mod)" = precious ] || fail "the viewer's vorka.mod was changed"
# The credits come after about 99 s; their bars rise above row 50 with the
# music (window rows 60 + 2.4 y, columns 80 + 2 x: channel 1 at x 30 to 35).
sleep 97
raised=0
for n in $(seq 12); do
  import -window root bars.png
  lit="$(convert bars.png -crop 12x70+141+108 +repage -format '%[fx:maxima>0.5]' info:)"
  [ "$lit" = 1 ] && raised=$((raised + 1))
  sleep 0.4
done
[ "$raised" -gt 0 ] || fail "the level bars never rose during the credits"
xdotool windowfocus --sync "$window" key space || fail "could not send a key"
status_of "$pid"
[ "$status" = 0 ] || fail "exit status $status after a key, expected 0 ($(cat err.txt))"
grep -qx "Sound card detected successfully." out.txt || fail "no detection line: $(cat out.txt)"
[ "$(tail -n 1 out.txt | wc -c)" = 49 ] || fail "closing line is not 48 characters: $(tail -n 1 out.txt)"
[ ! -s err.txt ] || fail "standard error not empty: $(cat err.txt)"
[ "$(cat vorka.mod)" = precious ] || fail "the viewer's vorka.mod was changed"
[ -z "$(ls vorka-*.mod 2>/dev/null)" ] || fail "its own module file was left behind"
rm vorka.mod
ok "vorka.exe plays the show with sound ($raised of 12 pictures of the credits with raised bars), a key ends it with 0, a taken vorka.mod stays"

# start_show: vorka.exe playing in its window, its module file written; sets $pid.
start_show() {
  wine "$vorka" >out.txt 2>err.txt &
  pid=$!
  wait_for_window
  wait_for_file vorka.mod
  sleep 1
}

# Closing the window ends the show at once, with the usual shutdown.
start_show
python3 "$here/support/close_window.py" "$window"
status_of "$pid"
[ "$status" = 0 ] || fail "exit status $status after closing the window, expected 0 ($(cat err.txt))"
[ "$(tail -n 1 out.txt | wc -c)" = 49 ] || fail "no closing line after closing the window"
[ ! -e vorka.mod ] || fail "vorka.mod left behind after closing the window"
ok "closing the window ends the show with 0"

# A module file replaced during the show is not its own any more: the show
# says so, ends with 2, and leaves the replacement alone.
start_show
rm vorka.mod
echo "someone else's" >vorka.mod
xdotool windowfocus --sync "$window" key space || fail "could not send a key"
status_of "$pid"
[ "$status" = 2 ] || fail "exit status $status with the module file replaced, expected 2 ($(cat err.txt))"
grep -qx "vorka: cannot delete vorka.mod: it was replaced by another file (run-time error 2)" err.txt ||
  fail "no line about the replaced module file: $(cat err.txt)"
[ "$(cat vorka.mod)" = "someone else's" ] || fail "the replacement of vorka.mod was changed or removed"
rm vorka.mod
ok "a module file replaced during the show is left alone: exit 2 and one line"

# Ctrl+C (wine hands SIGINT to the console handler) ends it at once: 130,
# no closing line, no module file.
start_show
kill -INT "$pid"
status_of "$pid"
[ "$status" = 130 ] || fail "exit status $status after Ctrl+C, expected 130 ($(cat err.txt))"
[ ! -e vorka.mod ] || fail "vorka.mod left behind after Ctrl+C"
grep -q "VORKA, a 64" out.txt && fail "closing line printed after Ctrl+C"
ok "Ctrl+C ends the show with 130 and removes the module file"

echo "$passed passed, 0 failed"
