#!/usr/bin/env bash
# Soak run (not a CI test): the real program on a JACK dummy server at 64-frame periods
# with a sine playing through it (input unmuted, editor and analysers running), and at
# the same time a plain pass-through client (hw-jackio pass) on a second dummy server with
# the same settings. Both servers run asynchronously, so a late client shows as an xrun.
# Prints the xruns each server reported while its recorder ran, the xrun lines of each
# server's log, and whether each recording is one continuous sine. Goal: the program has
# no more xruns than the pass-through client.
#
# Usage: tools/soak.sh [seconds (default 600)] [build dir (default build/test)]
# HW_SOAK_REALTIME=0 runs both servers without real-time scheduling even where the system
# allows it (=1 insists on it; unset: where the system allows it).
# Needs the program and hw-jackio built in the build dir. Logs and the summary go to
# <build dir>/soak-out/; the recordings are removed unless HW_SOAK_KEEP=1.
set -euo pipefail

if [ "${1:-}" != --inside ] && [ "${1:-}" != --pass-side ]; then
    top="$(cd "$(dirname "$0")/.." && pwd)"
    seconds="${1:-600}"
    build="$(cd "${2:-$top/build/test}" && pwd)"
    export HW_PROGRAM="$build/Zandrel-Hushwave"
    export HW_JACKIO="$build/tools/jackio/hw-jackio"
    export HW_WMCTL="$build/tools/wmctl/hw-wmctl"
    export HW_E2E_LIB="$top/tools/e2e/lib.sh"
    export HW_WORLD_NO_JACK=1 # this script starts its own two servers
    for f in "$HW_PROGRAM" "$HW_JACKIO" "$HW_WMCTL"; do
        [ -x "$f" ] || { echo "soak: $f is missing; build it first" >&2; exit 2; }
    done
    exec bash "$top/tools/e2e/world.sh" "$build/soak-out" "$0" --inside "$seconds"
fi

# Inside the private world of tools/e2e/world.sh (--inside), or in the pass-through
# side's own mount namespace within it (--pass-side).
mode="$1"
seconds="$2"
source "$HW_E2E_LIB"
rate=48000
period=64
signal=sine:997:0.5
program_server="hw-soak-program"
pass_server="hw-soak-pass"

# Real-time scheduling where the system allows it (as a user's JACK set-up has it);
# otherwise both servers run without, which keeps the comparison fair.
realtime=--no-realtime
case "${HW_SOAK_REALTIME:-}" in
    0) ;;
    1) chrt -f 10 true 2>/dev/null || hw_fail "real-time scheduling is not allowed here"; realtime=--realtime ;;
    *) chrt -f 10 true 2>/dev/null && realtime=--realtime ;;
esac

own=()
stop_own() {
    for pid in "${own[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${own[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap stop_own EXIT

start_server() { # <name>
    JACK_DEFAULT_SERVER="$1" jackd "$realtime" -d dummy -r "$rate" -p "$period" >"$HW_OUT/$1.log" 2>&1 &
    own+=($!)
    JACK_DEFAULT_SERVER="$1" jack_wait -w -t 20 >/dev/null 2>&1 || hw_fail "jackd $1 did not start"
}

if [ "$mode" = --pass-side ]; then
    # Each server keeps its registry and semaphores in /dev/shm; two servers sharing one
    # sometimes refused the clients that opened on both at the same moment.
    mount -t tmpfs -o mode=1777 tmpfs /dev/shm
    export JACK_DEFAULT_SERVER="$pass_server"
    start_server "$pass_server"
    "$HW_JACKIO" pass hw-pass $((seconds + 300)) >"$HW_OUT/pass.log" 2>&1 &
    own+=($!)
    "$HW_JACKIO" wait hw-pass 60 >/dev/null || hw_fail "pass-through client did not start"
    touch "$HW_OUT/pass-ready"
    while [ ! -e "$HW_OUT/go" ]; do sleep 0.05; done
    rc=0
    "$HW_JACKIO" run hw-pass "$signal" "$seconds" "$HW_OUT/pass.f32" >"$HW_OUT/pass-run.txt" 2>&1 || rc=$?
    exit "$rc"
fi

rm -f "$HW_OUT/pass-ready" "$HW_OUT/go"
unshare -m --propagation private bash "$0" --pass-side "$seconds" &
pass_side=$!
own+=("$pass_side")

export JACK_DEFAULT_SERVER="$program_server"
start_server "$program_server"
hw_log "servers: $rate Hz, $period-frame periods, $realtime"
hw_cfg_write shouldMuteInput=0
hw_start
own+=("$HW_PID")
hw_wait_window
hw_wait_jack >/dev/null
for _ in $(seq 1200); do
    [ -e "$HW_OUT/pass-ready" ] && break
    kill -0 "$pass_side" 2>/dev/null || hw_fail "the pass-through side ended before it was ready"
    sleep 0.05
done
[ -e "$HW_OUT/pass-ready" ] || hw_fail "the pass-through side never became ready"

hw_log "playing $signal through both for $seconds s"
touch "$HW_OUT/go"
program_rc=0 pass_rc=0
"$HW_JACKIO" run Zandrel-Hushwave "$signal" "$seconds" "$HW_OUT/program.f32" >"$HW_OUT/program-run.txt" 2>&1 \
    || program_rc=$?
wait "$pass_side" || pass_rc=$?
kill -0 "$HW_PID" 2>/dev/null || hw_fail "the program ended during the soak"

xruns_of() { sed -n 's/.*, \([0-9]*\) xruns$/\1/p' "$1"; }
count() { grep -c "$1" "$2" || true; }
report() { # <label> <recording name> <recorder exit code> <server> <client under test>
    local log="$HW_OUT/$4.log" continuity
    if "$HW_JACKIO" analyse "$HW_OUT/$2.f32" 2 "$signal" 0.25 "$rate" >"$HW_OUT/$2-analysis.txt" 2>&1; then
        continuity="one continuous sine"
    else
        continuity="not one continuous sine"
    fi
    echo "$1"
    echo "  xruns reported to its recorder: $(xruns_of "$HW_OUT/$2-run.txt")$([ "$3" -eq 0 ] || echo " (recorder exit $3)")"
    echo "  server log: $(count 'JackTimedDriver::Process XRun' "$log") driver cycles late;" \
         "$5 late $(count "client = $5 was not finished, state = Triggered" "$log") times before it started," \
         "$(count "client = $5 was not finished, state = Running" "$log") times while it ran;" \
         "player and recorder late $(grep -cE 'client = hw-(player|recorder) was not finished' "$log" || true) times"
    echo "  recording: $continuity ($2-analysis.txt)"
}

{
    echo "soak: $seconds s at $rate Hz, $period-frame periods, $realtime, signal $signal"
    report "Zandrel-Hushwave (server $program_server):" program "$program_rc" "$program_server" Zandrel-Hushwave
    report "pass-through client (server $pass_server):" pass "$pass_rc" "$pass_server" hw-pass
    echo "program CPU time: $(ps -o times= -p "$HW_PID" | tr -d ' ') s; peak memory $(hw_peak_memory_mb) MB"
} | tee "$HW_OUT/summary.txt"

[ "${HW_SOAK_KEEP:-0}" = 1 ] || rm -f "$HW_OUT/program.f32" "$HW_OUT/pass.f32"
hw_close_and_wait
