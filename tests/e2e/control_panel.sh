# The control panel with real mouse and keyboard input (xdotool) in the real program, through
# JACK, input unmuted, first start: the editor is 976 x 600 and its 856 x 212 control panel
# sits at the top centre of the main panel, at (60, 30) in the window.
#  1. A click on the first mode switch (704, 169, 99, 32 in the panel) moves the reducer to
#     "Easy": the bursts-and-noise recording matches the "Easy" arithmetic at the default
#     sensitivity 50, "Soft".
#  2. Typing 100 into the sensitivity value box (85, 48, 45, 20 in the knob at 686, 82)
#     gives the arithmetic of sensitivity 100.
#  3. The state stored at close says "mode" 1 and "e_sens" 100.
# Pointer and keys are driven with xdotool directly (no window manager: the pointer's window
# has the keyboard focus).
source "$HW_E2E_LIB"
helper="$(dirname "${BASH_SOURCE[0]}")/noise_reducer.py"

panel_x=60
panel_y=30

click_at() { # <x> <y> in the window
    local wx wy rest
    read -r wx wy rest <<<"$(hw_geometry)"
    xdotool mousemove --sync $((wx + $1)) $((wy + $2)) || hw_fail "could not move the pointer"
    sleep 0.3
    xdotool click 1 || hw_fail "could not click"
    sleep 0.5
}

check_recording() { # <name> <analysis...>
    local name="$1"; shift
    python3 "$helper" "$@" "$HW_OUT/bursts.f32" "$HW_OUT/$name.f32" | tee "$HW_OUT/$name.txt"
    [ "${PIPESTATUS[0]}" -eq 0 ] || hw_fail "$name: levels differ from the expected ones"
}

python3 "$helper" bursts "$HW_OUT/bursts.f32"
hw_cfg_write shouldMuteInput=0
hw_start
hw_wait_window
hw_wait_jack >/dev/null
hw_screenshot start

# 1. The mode switch: centre of (704, 169, 99, 32).
click_at $((panel_x + 704 + 49)) $((panel_y + 169 + 16))
hw_screenshot after_mode_click
hw_play_record "file:$HW_OUT/bursts.f32" 8 easy_clicked
check_recording easy_clicked easy 50 soft

# 2. The sensitivity box: centre of (686 + 85, 82 + 48, 45, 20). A click opens its editor with
#    the text selected; the typed text replaces it and Return commits it.
click_at $((panel_x + 686 + 85 + 22)) $((panel_y + 82 + 48 + 10))
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 50 "100"
xdotool key Return
sleep 0.5
hw_screenshot after_typing
hw_play_record "file:$HW_OUT/bursts.f32" 8 easy_typed
check_recording easy_typed easy 100 soft

# 3. The stored state.
hw_close_and_wait
state="$(hw_cfg_get filterState)"
[ -n "$state" ] || hw_fail "no stored plug-in state"
params="$(python3 "$helper" params "$state")"
echo "$params" >"$HW_OUT/stored_params.txt"
hw_expect_eq "$(sed -n 's/^mode=//p' <<<"$params")" 1 "stored mode"
hw_expect_eq "$(sed -n 's/^e_sens=//p' <<<"$params")" 100 "stored e_sens"
