# The preset combo box's arrow keys in the real program: with unsaved changes on "Beta", a click
# on the combo box, Escape and Up ask about the changes like every other way of choosing a
# preset; "Cancel" keeps Beta with its changes, "No" goes to the preset before it.
source "$HW_E2E_LIB"
source "$(dirname "${BASH_SOURCE[0]}")/preset_helpers.sh"

alpha="$folder/User/Alpha.hw_preset" beta="$folder/User/Beta.hw_preset"
write_preset "$alpha" "$(uid_of_path "$alpha")" Alpha
write_preset "$beta" "$(uid_of_path "$beta")" Beta
beta_uid="$(uid_of_path "$beta")"
before_beta=$(($(item_of "$beta") - 1))
if [ "$before_beta" -eq 1 ]; then before_uid="$default_uid"; else before_uid="$(uid_of_path "$alpha")"; fi

up_on_combo() {
    hw_click $((w / 2)) 15 # opens the pop-up and gives the combo box the keyboard focus
    sleep 0.7
    hw_key Escape
    sleep 0.3
    hw_key Up
    sleep 0.7
}

hw_cfg_write shouldMuteInput=1 "filterState=$(hw_state_text --preset "$beta_uid" in_level=0.25)"
start_editor
[ "$(mark_pixels)" -gt 3 ] || hw_fail "no \"*\" mark on the changed Beta"

hw_log "Up asks; Cancel keeps Beta and its changes"
up_on_combo
hw_grab asked
click_button 600 180 390 146 114 24 # "Cancel"
sleep 0.7
[ "$(mark_pixels)" -gt 3 ] || hw_fail "the \"*\" mark went"
hw_close_and_wait
hw_expect_eq "$(hw_state_get preset_uid)" "$beta_uid" "current preset after Up and Cancel"
hw_expect_eq "$(hw_state_get in_level)" 0.25 "the change kept"

hw_log "Up asks; No goes to the preset before Beta"
start_editor
up_on_combo
click_button 600 180 238 146 114 24 # "No"
sleep 0.7
hw_close_and_wait
hw_expect_eq "$(hw_state_get preset_uid)" "$before_uid" "current preset after Up and No"
