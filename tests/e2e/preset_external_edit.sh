# A preset edited by another program while the real program runs: choosing the preset loads the
# file as it is now, not as it was when the list was read; and when the file changes again after
# it was chosen, Save asks before replacing it: "Cancel" leaves the other program's file byte for
# byte, "OK" writes the user's values.
source "$HW_E2E_LIB"
source "$(dirname "${BASH_SOURCE[0]}")/preset_helpers.sh"

beta="$folder/User/Beta.hw_preset"
beta_uid="$(uid_of_path "$beta")"
write_preset "$beta" "$beta_uid" Beta mode=0.0

hw_log "another program switches Beta to Easy; choosing Beta loads that"
hw_cfg_write shouldMuteInput=1 "filterState=$(hw_state_text --preset "$default_uid")"
start_editor
write_preset "$beta" "$beta_uid" Beta mode=1.0
step_to 1 "$(item_of "$beta")"
hw_grab chosen
hw_close_and_wait
hw_expect_eq "$(hw_state_get preset_uid)" "$beta_uid" "current preset"
hw_expect_eq "$(hw_state_get mode)" 1.0 "mode loaded from the file as it is now"

hw_log "another program changes Beta after it was chosen; Save asks"
start_editor
write_preset "$beta" "$beta_uid" Beta mode=1.0 depth=0.25
cp "$beta" "$HW_OUT/theirs.hw_preset"
turn_mode_switch # to Adv
toolbar_click save
wait_message_box "'Beta.hw_preset' was changed by another program. Do you want to replace it?"
hw_grab asked
hw_key Escape # "Cancel"
expect_no_message_box "'Beta.hw_preset' was changed by another program. Do you want to replace it?"
expect_same_bytes "$HW_OUT/theirs.hw_preset" "$beta" "the other program's file after Cancel"

toolbar_click save
wait_message_box "'Beta.hw_preset' was changed by another program. Do you want to replace it?"
hw_key Return # "OK"
sleep 0.5
hw_expect_eq "$(preset_attr "$beta" mode)" 0.0 "the user's switch saved after OK"
hw_expect_eq "$(preset_attr "$beta" uid)" "$beta_uid" "uid kept"
hw_close_and_wait
