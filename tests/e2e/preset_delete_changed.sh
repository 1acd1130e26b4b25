# Delete in the real program when another program changed the current preset's file since it was
# loaded: after "Ok" in the delete prompt the program asks again, naming the change; "Cancel"
# keeps the other program's file byte for byte, "OK" deletes it and the next preset becomes current.
source "$HW_E2E_LIB"
source "$(dirname "${BASH_SOURCE[0]}")/preset_helpers.sh"

alpha="$folder/User/Alpha.hw_preset" beta="$folder/User/Beta.hw_preset"
write_preset "$alpha" "$(uid_of_path "$alpha")" Alpha
write_preset "$beta" "$(uid_of_path "$beta")" Beta
mapfile -t order < <(preset_order)
first="${order[0]}" second="${order[1]}"
name="$(basename "$first")"
question="'$name' was changed by another program. Do you want to delete it?"

delete_and_confirm() { # clicks Delete and "Ok" in the delete prompt
    toolbar_click delete
    click_button 500 180 96 146 129 24 # "Ok"
}

hw_cfg_write shouldMuteInput=1 "filterState=$(hw_state_text --preset "$(preset_attr "$first" uid)")"
start_editor
write_preset "$first" "$(preset_attr "$first" uid)" "$(preset_attr "$first" preset_name)" depth=0.25
cp "$first" "$HW_OUT/theirs.hw_preset"

hw_log "Delete of a preset another program changed asks; Cancel keeps it"
delete_and_confirm
wait_message_box "$question"
hw_grab asked
hw_key Escape # "Cancel"
expect_no_message_box "$question"
expect_same_bytes "$HW_OUT/theirs.hw_preset" "$first" "the other program's file after Cancel"

hw_log "asked again, OK deletes it"
delete_and_confirm
wait_message_box "$question"
hw_key Return # "OK"
sleep 1
[ ! -e "$first" ] || hw_fail "$first was not deleted after OK"
hw_close_and_wait
hw_expect_eq "$(hw_state_get preset_uid)" "$(preset_attr "$second" uid)" "current preset after the delete"
