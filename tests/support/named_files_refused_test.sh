#!/usr/bin/env bash
# Files that the programs must refuse when named on their command lines or in QZ3_SCRIPT: a
# folder, given to each program that reads a named file, says it can't read the path and ends
# with the program's status for an unreadable file, never with an abort; and json-check refuses
# a file longer than any text that the online code hands to its JSON reader.
#   named_files_refused_test.sh QZ3 JSON_CHECK BOARD_RUN PPC_RUN UI_LAYOUT_DUMP
set -uo pipefail
qz3=$1 json_check=$2 board_run=$3 ppc_run=$4 layout_dump=$5
folder=$(mktemp -d)
home=$(mktemp -d)
trap 'rm -rf "$folder" "$home"' EXIT
failed=0

# expect STATUS MESSAGE COMMAND...: the command ends with STATUS and its stderr holds MESSAGE.
expect() {
  local status=$1 message=$2
  shift 2
  local err
  err=$("$@" 2>&1 >/dev/null)
  local got=$?
  if [ "$got" -ne "$status" ] || [[ "$err" != *"$message"* ]]; then
    echo "$*: status $got (expected $status), stderr: $err" >&2
    failed=1
  fi
}

expect 2 "can't read $folder" env HOME="$home" XDG_DATA_HOME="$home" QZ3_SCRIPT="$folder" "$qz3"
expect 2 "json-check: can't read $folder" "$json_check" "$folder"
expect 2 "board-run: can't read $folder" "$board_run" --rom fixed 0 "$folder"
expect 2 "ppc-run: can't read $folder" "$ppc_run" --load 1000 "$folder"
expect 1 "can't read $folder" "$layout_dump" "$folder" 100 100

head -c 1048577 /dev/zero | tr '\0' ' ' >"$home/long.json"
expect 2 "json-check: $home/long.json is larger than 1048576 bytes" "$json_check" "$home/long.json"
exit $failed
