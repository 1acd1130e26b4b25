# Two preset files with one uid (a preset saved by the program and a copy of it made in a file
# manager) in the real program: the user steps to the copy, turns a switch and closes; after a
# restart the copy is still the current preset, and Save writes the copy, never the original.
source "$HW_E2E_LIB"
source "$(dirname "${BASH_SOURCE[0]}")/preset_helpers.sh"

touch_presets() { mkdir -p "$folder/User" && touch "$folder/User/A.hw_preset" "$folder/User/B.hw_preset"; }
touch_presets
mapfile -t order < <(preset_order)
original="${order[0]}" copy="${order[1]}" # the copy comes second in the list
uid="$(uid_of_path "$original")"
write_preset "$original" "$uid" Original
write_preset "$copy" "$uid" Copy
cp "$original" "$HW_OUT/original.hw_preset"

hw_log "step to the copy, turn a switch, close"
hw_cfg_write shouldMuteInput=1 "filterState=$(hw_state_text --preset "$default_uid")"
start_editor
step_to 1 3
turn_mode_switch
hw_grab copy-changed
hw_close_and_wait

hw_log "after a restart, Save writes the copy"
start_editor
hw_grab restarted
turn_mode_switch # back and forth: the switch's value stays, and there is something to save
turn_mode_switch
toolbar_click save
expect_same_bytes "$HW_OUT/original.hw_preset" "$original" "the original"
hw_expect_eq "$(preset_attr "$copy" mode)" 1.0 "the switch saved in the copy"
hw_expect_eq "$(preset_attr "$copy" preset_name)" Copy "name of the copy"
hw_close_and_wait
