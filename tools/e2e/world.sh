#!/usr/bin/env bash
# Runs one end-to-end test in a private world and tears the world down afterwards:
#   - a private /var/tmp and /dev/shm, through a mount namespace: `unshare -m` as root, else a
#     user namespace (`unshare -rm`);
#   - a temporary HOME (the program's settings and its single-instance lock go to
#     $HOME/.config/zandrel);
#   - the locale C.UTF-8 (every Debian system has it), whatever the caller's: text typed with
#     xdotool is UTF-8, and the scripts' numbers have "." as the decimal point;
#   - a private Xvfb display (-noreset, 1920x1080) on which WM_PROTOCOLS and
#     WM_DELETE_WINDOW exist before the program starts (JUCE ignores close requests
#     otherwise); there is no window manager, so a window's position is its own;
#   - a private JACK server (`jackd --no-realtime -d dummy -r 48000 -p 256`) under its own
#     name (JACK_DEFAULT_SERVER) and with a private /dev/shm, unless HW_WORLD_NO_JACK=1. It
#     runs synchronously with a 5 s client time-out, so that a client late on a loaded
#     machine delays the dummy clock instead of losing a block (asynchronous, a loaded
#     machine gave dozens of xruns in 8 s); hw-jackio still reports xruns, and
#     hw_record_expect records again when a damaged recording coincides with them.
#
# Usage: world.sh <output dir> <test script> [args...]
# The test script runs with these variables set and tools/e2e/lib.sh available:
#   HW_OUT (the output dir: logs, recordings, screenshots), HOME, DISPLAY,
#   JACK_DEFAULT_SERVER, HW_JACKD_PID (the JACK server's process, unless HW_WORLD_NO_JACK=1),
#   HW_PROGRAM, HW_JACKIO, HW_WMCTL, HW_SWAPCOUNT, HW_LOCKFAULT (paths given by CTest).
# Its exit code is the test's result (77 = skipped).
#
# Writing a new end-to-end test: put a bash script in tests/e2e/, start it with
#   source "$HW_E2E_LIB"            # helpers: hw_start, hw_wait_window, hw_close, ...
# and register it in tests/e2e/CMakeLists.txt with hw_add_e2e_test(<name> <script>).
# Look at tests/e2e/*.sh for examples (audio through JACK, window placement, settings);
# tools/e2e/editor.sh has the helpers for the editor (clicks, keys, pixels, stored plug-in
# states, window events), and tests/e2e/editor_state.sh uses them.
set -euo pipefail

if [ "${HW_WORLD_INSIDE:-0}" != 1 ]; then
    export HW_WORLD_INSIDE=1
    if [ "$(id -u)" -eq 0 ]; then
        exec unshare -m --propagation private "$0" "$@"
    fi
    exec unshare -rm --propagation private "$0" "$@"
fi

out="$1"; shift
mkdir -p "$out"
export HW_OUT="$(cd "$out" && pwd)"
rm -f "$HW_OUT"/*.log "$HW_OUT"/*.png "$HW_OUT"/*.f32

mount -t tmpfs -o mode=1777 tmpfs /var/tmp
# JACK keeps its server registry (at most a few servers) and sockets in /dev/shm: a private
# one lets tests run side by side without reaching each other's servers.
mount -t tmpfs -o mode=1777 tmpfs /dev/shm

world="$(mktemp -d /tmp/hw-world.XXXXXX)"
export HOME="$world/home"
mkdir -p "$HOME"
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR
export LC_ALL=C.UTF-8

pids=()
cleanup() {
    local rc=$?
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$world"
    exit "$rc"
}
trap cleanup EXIT
trap 'exit 143' TERM INT

# Xvfb picks a free display number and writes it to the descriptor given by -displayfd.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -noreset -nolisten tcp 3>"$world/display" >"$HW_OUT/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    [ -s "$world/display" ] && break
    sleep 0.1
done
[ -s "$world/display" ] || { echo "world: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$world/display")"
"$HW_WMCTL" atoms

if [ "${HW_WORLD_NO_JACK:-0}" != 1 ]; then
    export JACK_DEFAULT_SERVER="hw-e2e-$$-$RANDOM"
    export JACK_NO_AUDIO_RESERVATION=1
    jackd --no-realtime --sync --timeout 5000 -d dummy -r 48000 -p 256 >"$HW_OUT/jackd.log" 2>&1 &
    pids+=($!)
    export HW_JACKD_PID=$!
    jack_wait -w -t 20 >/dev/null || { echo "world: jackd did not start" >&2; cat "$HW_OUT/jackd.log" >&2; exit 1; }
else
    # A server name nobody runs, so that no test reaches a server of the machine.
    export JACK_DEFAULT_SERVER="hw-e2e-none-$$"
fi

set +e
bash "$@"
rc=$?
set -e
exit "$rc"
