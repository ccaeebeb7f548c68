#!/usr/bin/env bash
# ppc-run as reviewers use it: an assembled program, the snapshot in its order and format, the
# memory dump, and the exit statuses.
set -uo pipefail
run=$1
program=$2
fail() { echo "ppc_run_test: $*" >&2; exit 1; }
err=$(mktemp)
trap 'rm -f "$err"' EXIT

out=$("$run" --load 1000 "$program" --pc 1000 --steps 200000 --set r29=DEADBEEF --set f31=3FF0000000000000 \
      --dump 7000 4 --dump 7010 11)
status=$?
[ "$status" -eq 0 ] || fail "status $status for a good run"

names=$(printf '%s\n' "$out" | grep -v '^mem ' | cut -d= -f1 | tr '\n' ' ')
expected="$(for i in $(seq 0 31); do printf 'r%d ' "$i"; done)$(for i in $(seq 0 31); do printf 'f%d ' "$i"; done)"
expected+="cr xer lr ctr msr fpscr pc srr0 srr1 dec tbl tbu cycles error "
[ "$names" = "$expected" ] || fail "names out of order: $names"

line() { printf '%s\n' "$out" | grep -x "$1" >/dev/null || fail "no line '$1' in:
$out"; }
line 'r29=DEADBEEF'
line 'f31=3FF0000000000000'
line 'r1=00100000'
line 'msr=00000040'
line 'cycles=200000'
line 'tbl=0000C350'
line 'error='
line 'mem 00007000: 00 00 02 62'
line 'mem 00007010: 68 65 6C 6C 6F 20 77 6F 72 6C 64'
printf '%s\n' "$out" | grep -E '^f0=[0-9A-F]{16}$' >/dev/null || fail "f registers take 16 digits"
printf '%s\n' "$out" | grep -E '^dec=[0-9A-F]{8}$' >/dev/null || fail "dec takes 8 digits"

# --until stops before the instruction at the address: here the first bl, after two.
out=$("$run" --load 1000 "$program" --pc 1000 --until 1008)
printf '%s\n' "$out" | grep -x 'pc=00001008' >/dev/null || fail "--until did not stop at 1008"
printf '%s\n' "$out" | grep -x 'cycles=2' >/dev/null || fail "--until ran the wrong count"

# An error: status 1 and the latched text.
out=$("$run" --pc 00800000)
status=$?
[ "$status" -eq 1 ] || fail "status $status for a latched error"
printf '%s\n' "$out" | grep -x 'error=PC out of bounds: 00800000 at PC 00800000' >/dev/null || fail "no error line"

# Through the dudodiiler: the same snapshot, and its statistics on stderr.
interpreted=$("$run" --load 1000 "$program" --pc 1000 --steps 200000 --dump 7000 32)
native=$("$run" --native --load 1000 "$program" --pc 1000 --steps 200000 --dump 7000 32 2>"$err")
status=$?
[ "$status" -eq 0 ] || fail "status $status for --native"
[ "$native" = "$interpreted" ] || fail "--native printed another snapshot"
grep -q '^dudodiiled [0-9]* instructions ([0-9]* native) to [0-9]* KB of native code in [0-9]* ms$' "$err" ||
  fail "--native statistics: $(cat "$err")"

# --native --until runs native code up to the last block before the address, then the interpreter:
# the same stop and snapshot as interpreting, with most instructions run natively.
for until in 1008 1040 10A0; do
  interpreted=$("$run" --load 1000 "$program" --pc 1000 --until "$until" --dump 7000 32)
  native=$("$run" --native --load 1000 "$program" --pc 1000 --until "$until" --dump 7000 32 2>"$err")
  [ "$native" = "$interpreted" ] || fail "--native --until $until printed another snapshot:
$(diff <(printf '%s\n' "$interpreted") <(printf '%s\n' "$native"))"
done
read -r ran total < <(sed -n 's/^ppc-run: \([0-9]*\) of \([0-9]*\) instructions ran natively$/\1 \2/p' "$err")
[ -n "$total" ] && [ "$total" -gt 20000 ] && [ "$ran" -gt $((total * 9 / 10)) ] ||
  fail "--native --until 10A0 ran ${ran:-?} of ${total:-?} instructions natively"

# Bad command lines.
for bad in "--bogus" "--pc" "--pc xyz" "--set r40=1" "--set r3" "--load 800000 $program" "--load 1000 /no/such/file"; do
  # shellcheck disable=SC2086
  "$run" $bad >/dev/null 2>&1
  status=$?
  [ "$status" -eq 2 ] || fail "status $status for '$bad'"
done
"$run" --help | grep -q '^usage: ppc-run' || fail "no usage text"
echo "ppc_run_test: ok"
