# The noise reducer on the JACK server through the real program, input unmuted: noise of
# peak 0.001 (the same on both channels) with bursts of a 0.25 sine. Default "Adv": after
# the decay the noise comes out 55.0 dB lower (the default depth), the bursts after their
# 1 ms attack unchanged. "Easy" at sensitivity 100 "Soft" and 50 "Hard": the noise comes
# out as much lower as the mode's arithmetic gives for this signal (noise_reducer.py runs
# it on the same input), the bursts unchanged.
source "$HW_E2E_LIB"
helper="$(dirname "${BASH_SOURCE[0]}")/noise_reducer.py"

python3 "$helper" bursts "$HW_OUT/bursts.f32"

run_case() { # <name> <analysis...>: plays 8 s with the settings file as written, then checks
    local name="$1"; shift
    hw_start
    hw_wait_window
    hw_wait_jack >/dev/null
    hw_play_record "file:$HW_OUT/bursts.f32" 8 "$name"
    hw_close_and_wait
    python3 "$helper" "$@" "$HW_OUT/bursts.f32" "$HW_OUT/$name.f32" | tee "$HW_OUT/$name.txt"
    [ "${PIPESTATUS[0]}" -eq 0 ] || hw_fail "$name: levels differ from the expected ones"
}

hw_cfg_write shouldMuteInput=0
run_case adv adv

hw_cfg_write shouldMuteInput=0 "filterState=$(hw_state_text mode=1 e_sens=100 e_type=0)"
run_case easy_100_soft easy 100 soft

hw_cfg_write shouldMuteInput=0 "filterState=$(hw_state_text mode=1 e_sens=50 e_type=1)"
run_case easy_50_hard easy 50 hard
