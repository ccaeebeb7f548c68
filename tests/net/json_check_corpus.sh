#!/bin/sh
# json-check FILE...: valid/ files must be taken (exit 0), the others refused (exit 1).
check=$1
shift
for f in "$@"; do
  "$check" "$f"
  got=$?
  case $f in
    */valid/*) want=0 ;;
    *) want=1 ;;
  esac
  if [ "$got" -ne "$want" ]; then
    echo "json-check $f: exit $got, expected $want"
    exit 1
  fi
done
