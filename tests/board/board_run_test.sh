#!/usr/bin/env bash
# board-run as reviewers use it: the mini game for 600 frames with the vertical-blank count equal
# to the frame count, the same lines on a second run and through the dudodiiler, and the snapshot
# of ppc-run. (Its options and exit statuses are board_run_options_test.sh.)
set -uo pipefail
run=$1
fixtures=$2
fail() { echo "board_run_test: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$run" --mini-game --frames 600 --dump 100000 8 >"$work/first" || fail "status $? for the mini game"
"$run" --mini-game --frames 600 --dump 100000 8 >"$work/second" || fail "status $? on the second run"
cmp -s "$work/first" "$work/second" || fail "two runs printed different lines"

frames=$(grep -c '^frame [0-9]* [0-9A-F]\{16\}$' "$work/first")
[ "$frames" -eq 600 ] || fail "$frames frame lines, not 600"
grep -q '^frame 600 ' "$work/first" || fail "no line for frame 600"
# The first word is the vertical blanks counted, the second the SCRIPTS interrupts.
grep -qx 'mem 00100000: 00 00 02 58 00 00 02 58' "$work/first" || fail "counts: $(grep '^mem' "$work/first")"
grep -qx 'error=' "$work/first" || fail "the processor stopped"

# The snapshot has ppc-run's names in ppc-run's order.
names=$(grep -v -e '^mem ' -e '^frame ' "$work/first" | cut -d= -f1 | tr '\n' ' ')
expected="$(for i in $(seq 0 31); do printf 'r%d ' "$i"; done)$(for i in $(seq 0 31); do printf 'f%d ' "$i"; done)"
expected+="cr xer lr ctr msr fpscr pc srr0 srr1 dec tbl tbu cycles error "
[ "$names" = "$expected" ] || fail "snapshot names: $names"

# Through the dudodiiler: the same lines, and its statistics on stderr.
"$run" --native --mini-game --frames 600 --dump 100000 8 >"$work/native" 2>"$work/err" || fail "status $? for --native"
cmp -s "$work/first" "$work/native" || fail "--native printed other lines"
grep -q '^dudodiiled [0-9]* instructions ([0-9]* native) to [0-9]* KB of native code in [0-9]* ms$' "$work/err" ||
  fail "--native statistics: $(cat "$work/err")"
echo "board_run_test: ok"
