# The control panel with real mouse and keyboard input (xdotool) in the real program, through
# JACK, input unmuted. First start: the editor is 976 x 600, its main panel (0, 30, 976, 540)
# and the 856 x 212 control panel at the main panel's top centre, (60, 30).
#  1. A click on the first mode switch (704, 169, 99, 32 in the panel) moves the reducer to
#     "Easy": the bursts-and-noise recording follows the "Easy" arithmetic at the default
#     sensitivity 50, "Soft" (the noise passes; the default "Adv" gate takes it 55 dB down).
#  2. Typing 100 into the sensitivity value box (85, 48, 45, 20 in the knob at 686, 82 of the
#     panel) gives the arithmetic of sensitivity 100 (noise about 14 dB down).
#  3. The state stored at close says "mode" 1 and "e_sens" 100.
#  4. Dragging the panel beyond the bottom right corner stops it there (centre fractions 1, 1,
#     panel at (120, 358)); after a restart it is there again and its mode switch works there.
source "$HW_E2E_LIB"
helper="$(dirname "${BASH_SOURCE[0]}")/noise_reducer.py"

check_recording() { # <name> <analysis...>
    local name="$1"; shift
    python3 "$helper" "$@" "$HW_OUT/bursts.f32" "$HW_OUT/$name.f32" | tee "$HW_OUT/$name.txt"
    [ "${PIPESTATUS[0]}" -eq 0 ] || hw_fail "$name: levels differ from the expected ones"
}

expect_stored() { # <name> <number>: a stored value, compared as a number
    local value
    value="$(hw_state_get "$1")" || hw_fail "no stored $1"
    python3 -c "import sys; sys.exit(0 if float('$value') == float('$2') else 1)" \
        || hw_fail "stored $1: got '$value', expected $2"
    hw_log "ok: stored $1 = $value"
}

mode_switch_at() { # <panel x> <panel y>: clicks the first mode switch of a panel placed there
    hw_click $(($1 + 704 + 49)) $(($2 + 169 + 16))
    sleep 0.5
}

python3 "$helper" bursts "$HW_OUT/bursts.f32"
hw_cfg_write shouldMuteInput=0
hw_start
hw_wait_window
hw_wait_jack >/dev/null
hw_grab start

# 1. The mode switch.
mode_switch_at 60 30
hw_grab after_mode_click
hw_play_record "file:$HW_OUT/bursts.f32" 8 easy_clicked
check_recording easy_clicked easy 50 soft

# 2. The sensitivity box: a click opens its editor; the typed text replaces the old one and
#    Return commits it.
hw_click $((60 + 686 + 85 + 22)) $((30 + 82 + 48 + 10))
sleep 0.3
hw_key ctrl+a
hw_type 100
hw_key Return
sleep 0.5
hw_grab after_typing
hw_play_record "file:$HW_OUT/bursts.f32" 8 easy_typed
check_recording easy_typed easy 100 soft

# 3. The stored state.
hw_close_and_wait
expect_stored mode 1
expect_stored e_sens 100

# 4. Drag from an empty spot of the panel (400, 20) far beyond the bottom right corner.
hw_start
hw_wait_window
hw_drag $((60 + 400)) $((30 + 20)) 970 595 20
sleep 0.5
hw_grab after_drag
hw_close_and_wait
expect_stored ctrl.x 1
expect_stored ctrl.y 1

hw_start
hw_wait_window
hw_grab after_restart
mode_switch_at 120 358
hw_close_and_wait
expect_stored mode 0
