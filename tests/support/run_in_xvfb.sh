#!/bin/sh
# run_in_xvfb.sh "SERVER ARGUMENTS" COMMAND [ARGUMENT...]: runs the command under a private X
# server of its own and exits with the command's status.
#
# The server picks a free display number itself (-displayfd) and says it once it takes
# connections. Picking a number by looking for lock files, as xvfb-run -a does, races when many
# tests start at the same moment: a start that loses ten times runs its test on another test's
# server (which may go away under it) and then reports a failure whatever the test did.
server_args=$1
shift
folder=$(mktemp -d) || exit 1
server=
trap 'if [ -n "$server" ]; then kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; fi; rm -rf "$folder"' EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
mkfifo "$folder/display" || exit 1
# shellcheck disable=SC2086
Xvfb $server_args -nolisten tcp -displayfd 3 3>"$folder/display" >"$folder/log" 2>&1 &
server=$!
display=
read -r display <"$folder/display"
if [ -z "$display" ]; then
    echo "run_in_xvfb.sh: the X server did not start:" >&2
    cat "$folder/log" >&2
    exit 1
fi
DISPLAY=":$display" "$@"
status=$?
exit "$status"
