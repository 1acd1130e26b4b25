# What the program loaded with the current preset stays the reference for "changed by another
# program" across a restart: the user edits Beta and closes; another program (a synced folder)
# rewrites Beta while the program is closed; after a restart one more edit and Save ask before
# replacing the other program's file, and "Cancel" leaves it byte for byte.
source "$HW_E2E_LIB"
source "$(dirname "${BASH_SOURCE[0]}")/preset_helpers.sh"

beta="$folder/User/Beta.hw_preset"
beta_uid="$(uid_of_path "$beta")"
write_preset "$beta" "$beta_uid" Beta mode=0.0
question="'Beta.hw_preset' was changed by another program. Do you want to replace it?"

hw_log "the user steps to Beta, turns a switch and closes"
hw_cfg_write shouldMuteInput=1 "filterState=$(hw_state_text --preset "$default_uid")"
start_editor
step_to 1 "$(item_of "$beta")"
turn_mode_switch
hw_close_and_wait
hw_expect_eq "$(hw_state_get preset_uid)" "$beta_uid" "current preset"

hw_log "another program rewrites Beta while the program is closed"
write_preset "$beta" "$beta_uid" Beta mode=0.0 depth=0.25
cp "$beta" "$HW_OUT/theirs.hw_preset"

hw_log "after a restart, one more edit and Save ask first"
start_editor
turn_mode_switch # back to Adv: something to save
toolbar_click save
wait_message_box "$question"
hw_grab asked
hw_key Escape # "Cancel"
expect_no_message_box "$question"
expect_same_bytes "$HW_OUT/theirs.hw_preset" "$beta" "the other program's file after Cancel"
hw_close_and_wait
