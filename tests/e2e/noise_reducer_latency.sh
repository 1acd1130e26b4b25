# Latency: impulses played into the real program come out at the same sample index
# (0 samples added), with bypass on and with the gate running at settings that pass them
# (lowest threshold, attack 0 ms). jack_rec records the played signal and the program's
# output in the same JACK cycles, so their indices compare directly.
# Sourced by noise_reducer_latency_*.sh with a case name and its parameter values, one
# case per world (one program start per JACK server).
source "$HW_E2E_LIB"
helper="$(dirname "${BASH_SOURCE[0]}")/noise_reducer.py"

python3 "$helper" impulses "$HW_OUT/impulses.f32"

run_case() { # <name> <parameter=value...>
    local name="$1"; shift
    hw_cfg_write shouldMuteInput=0 "filterState=$(python3 "$helper" state "$@")"
    hw_start
    hw_wait_window
    local ports out
    ports="$(hw_wait_jack)"
    out="$(printf '%s\n' "$ports" | grep -m1 -i 'out' || true)"
    [ -n "$out" ] || hw_fail "no output port in: $ports"

    # hw-jackio plays for 6 s; its own recording is not used (jack_rec's is).
    "$HW_JACKIO" run "$HW_CLIENT" "file:$HW_OUT/impulses.f32" 6 "$HW_OUT/$name.f32" >"$HW_OUT/$name.jackio.log" 2>&1 &
    local jackio=$!
    local deadline=$((SECONDS + 60))
    until jack_lsp -c hw-player:out_1 2>/dev/null | grep -q "$HW_CLIENT"; do
        [ $SECONDS -lt $deadline ] || hw_fail "the player never connected"
        sleep 0.1
    done
    jack_rec -f "$HW_OUT/$name.wav" -d 3 -b 32 hw-player:out_1 "$out" >"$HW_OUT/$name.rec.log" 2>&1 \
        || hw_fail "jack_rec failed"
    wait "$jackio" || true
    hw_close_and_wait
    python3 "$helper" latency "$HW_OUT/$name.wav" | tee "$HW_OUT/$name.txt"
    [ "${PIPESTATUS[0]}" -eq 0 ] || hw_fail "$name: the output is shifted against the input"
}

[ $# -ge 1 ] || hw_fail "usage: source noise_reducer_latency.sh <case> [parameter=value...]"
run_case "$@"
