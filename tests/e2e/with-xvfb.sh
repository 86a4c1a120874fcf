#!/usr/bin/env bash
# Runs a command on a fresh Xvfb screen of the given size, killing the screen afterwards.
#   with-xvfb.sh 640x480 command args...
# The command is killed after QUILLO_XVFB_LIMIT seconds (default 120).
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/xvfb.sh"
size=$1; shift
start_xvfb "$size" || exit 1
trap stop_xvfb EXIT
timeout -k 5 "${QUILLO_XVFB_LIMIT:-120}" "$@"
