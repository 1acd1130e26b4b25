#!/bin/sh
# Runs a command under a private Xvfb server (its own display number) and stops
# the server afterwards: run-with-xvfb.sh <program> [args...]
set -eu
dir="$(mktemp -d)"
Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp -noreset 9>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; rm -rf "$dir"' EXIT INT TERM
# The server writes its display number once it accepts connections (at most ~10 s).
n=0
while [ ! -s "$dir/display" ] && [ "$n" -lt 100 ]; do sleep 0.1; n=$((n + 1)); done
if [ ! -s "$dir/display" ]; then
    cat "$dir/xvfb.log" >&2
    echo "Xvfb did not start" >&2
    exit 1
fi
DISPLAY=":$(head -n 1 "$dir/display")"
export DISPLAY
"$@"
