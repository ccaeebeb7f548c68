#!/usr/bin/env bash
# host-run as reviewers use it: 600 frames of the mini game's sound variant after its unseen boot,
# with SDL's dummy audio driver; every byte the game sent logged by the sound program, 600 sound
# frames of samples (written to a WAV file that sox measures), the same lines on a second run and
# on the interpreter; with --picture, the same lines again and a PNG of the picture.
set -uo pipefail
run=$1
fail() { echo "host_run_test: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SDL_AUDIO_DRIVER=dummy

"$run" --frames 600 --wav "$work/sound.wav" >"$work/first" 2>"$work/err" || fail "status $?: $(cat "$work/err")"
"$run" --frames 600 >"$work/second" 2>/dev/null || fail "status $? on the second run"
cmp -s "$work/first" "$work/second" || fail "two runs printed different lines: $(diff "$work/first" "$work/second")"
"$run" --frames 600 --interp >"$work/interp" 2>/dev/null || fail "status $? on the interpreter"
cmp -s "$work/first" "$work/interp" || fail "the interpreter printed other lines: $(diff "$work/first" "$work/interp")"

value() { sed -n "s/^$1: \([0-9]*\).*/\1/p" "$work/first"; }
# The boot: 300 frames waiting for a coin setting the mini game never writes, then its 60 unseen
# frames; then the 600.
[ "$(value 'vertical blanks')" = 960 ] || fail "vertical blanks: $(cat "$work/first")"
[ "$(value 'frames worked')" = 960 ] || fail "frames worked: $(cat "$work/first")"
sent=$(value 'sound bytes sent')
[ "$sent" = 960 ] || fail "sound bytes sent: $sent"
[ "$(value 'sound bytes logged')" = "$sent" ] || fail "logged $(value 'sound bytes logged') of $sent bytes"
made=$(value 'samples made')
# 600 sound frames of 44,100 x 0.017384 s: 459,980.6 stereo frames.
{ [ "$made" -ge 459980 ] && [ "$made" -le 459981 ]; } || fail "samples made: $made"
grep -q '^boot: 60 frames in .* s, unseen$' "$work/err" || fail "no boot line: $(cat "$work/err")"
grep -q '^host-run: 600 frames in ' "$work/err" || fail "no timing line: $(cat "$work/err")"

# The sound as sox hears it: 16-bit stereo at 44,100 Hz, as long as the samples made, and the
# driver's music loud enough to hear.
[ "$(soxi -r "$work/sound.wav")" = 44100 ] || fail "rate: $(soxi "$work/sound.wav")"
[ "$(soxi -c "$work/sound.wav")" = 2 ] || fail "channels: $(soxi "$work/sound.wav")"
[ "$(soxi -b "$work/sound.wav")" = 16 ] || fail "bits: $(soxi "$work/sound.wav")"
[ "$(soxi -s "$work/sound.wav")" = "$made" ] || fail "$(soxi -s "$work/sound.wav") stereo frames in the file, $made made"
sox "$work/sound.wav" -n stat 2>"$work/stat" || fail "sox: $(cat "$work/stat")"
echo "host_run_test: sox stat of the sound:"
cat "$work/stat"
stat_value() { sed -n "s/^$1: *\([-0-9.e]*\).*/\1/p" "$work/stat"; }
awk -v l="$(stat_value 'Length (seconds)')" 'BEGIN { exit !(l > 10.42 && l < 10.44) }' ||
  fail "length $(stat_value 'Length (seconds)') s"
awk -v m="$(stat_value 'Maximum amplitude')" -v r="$(stat_value 'RMS     amplitude')" \
  'BEGIN { exit !(m > 0.03 && r > 0.003) }' || fail "too quiet: $(cat "$work/stat")"

# With the real tile generator the game runs as it did, and its last picture is written.
"$run" --frames 600 --picture "$work/picture.png" >"$work/real" 2>"$work/err" || fail "status $? with --picture: $(cat "$work/err")"
cmp -s "$work/first" "$work/real" || fail "the real tile side changed the run: $(diff "$work/first" "$work/real")"
pngcheck "$work/picture.png" >"$work/check" 2>&1 || fail "pngcheck: $(cat "$work/check")"
grep -q '(496x384, ' "$work/check" || fail "picture size: $(cat "$work/check")"

"$run" --frames x >/dev/null 2>&1 && fail "a bad frame count was taken"
[ $? -eq 2 ] || fail "a bad frame count did not end with 2"
"$run" --help | grep -q '^usage: host-run' || fail "no usage text"
exit 0
