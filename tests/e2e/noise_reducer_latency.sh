# Latency: impulses played into the real program come out at the same sample index
# (0 samples added), with bypass on and with the gate running at settings that pass them
# (lowest threshold, attack 0 ms). jack_rec records the played signal and the program's
# output in the same JACK cycles, so their indices compare directly.
# Sourced by noise_reducer_latency_*.sh with a case name and its parameter values, one
# case per world (one program start per JACK server).
source "$HW_E2E_LIB"
helper="$(dirname "${BASH_SOURCE[0]}")/noise_reducer.py"

python3 "$helper" impulses "$HW_OUT/impulses.f32"

capture() { # <name> <program output port>: plays impulses and records both sides with jack_rec
    local name="$1" out="$2"
    # hw-jackio plays for 6 s; its own recording is not used (jack_rec's is).
    "$HW_JACKIO" run "$HW_CLIENT" "file:$HW_OUT/impulses.f32" 6 "$HW_OUT/$name.f32" >"$HW_OUT/$name.jackio.log" 2>&1 &
    local jackio=$!
    # No polling client here: opening clients over and over stalls a synchronous server.
    # The player is connected well within 2 s; if not, nothing is played and the capture
    # is repeated.
    sleep 2
    jack_rec -f "$HW_OUT/$name.wav" -d 3 -b 32 hw-player:out_1 "$out" >"$HW_OUT/$name.rec.log" 2>&1 \
        || hw_fail "jack_rec failed"
    wait "$jackio" || true
}

run_case() { # <name> <parameter=value...>
    local name="$1"; shift
    hw_cfg_write shouldMuteInput=0 "filterState=$(hw_state_text "$@")"
    hw_start
    hw_wait_window
    local ports out
    ports="$(hw_wait_jack)"
    out="$(printf '%s\n' "$ports" | grep -m1 -i 'out' || true)"
    [ -n "$out" ] || hw_fail "no output port in: $ports"

    # A loaded JACK server sometimes stalls the player's graph; then nothing was
    # played and the capture is repeated (at most three times).
    local attempt rc=3
    for attempt in 1 2 3; do
        capture "$name" "$out"
        rc=0
        python3 "$helper" latency "$HW_OUT/$name.wav" >"$HW_OUT/$name.txt" || rc=$?
        cat "$HW_OUT/$name.txt"
        [ "$rc" -eq 3 ] || break
        hw_log "capture $attempt played nothing; again"
    done
    hw_close_and_wait
    [ "$rc" -eq 0 ] || hw_fail "$name: the output is shifted against the input (or nothing was captured)"
}

[ $# -ge 1 ] || hw_fail "usage: source noise_reducer_latency.sh <case> [parameter=value...]"
run_case "$@"
