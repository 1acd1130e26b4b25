# Save in the real program when the current preset's file, or the whole User folder, was deleted
# by another program since it was loaded: the program says that the file is gone (not that it
# was changed) and offers to save the preset under a name; "OK" opens "Save Preset As" with the
# preset's name, and "Ok" there writes the user's values into a new file of that name.
source "$HW_E2E_LIB"
source "$(dirname "${BASH_SOURCE[0]}")/preset_helpers.sh"

beta="$folder/User/Beta.hw_preset"
beta_uid="$(uid_of_path "$beta")"
question="'Beta.hw_preset' is gone. Do you want to save the preset under a name?"

for removed in "$beta" "$folder/User"; do
    hw_log "$removed deleted while Beta is current"
    write_preset "$beta" "$beta_uid" Beta mode=0.0
    hw_cfg_write shouldMuteInput=1 "filterState=$(hw_state_text --preset "$beta_uid" mode=0)"
    start_editor
    turn_mode_switch # to Easy: something to save
    rm -r "$removed"
    toolbar_click save
    wait_message_box "$question"
    hw_grab "gone-$(basename "$removed")"
    expect_no_message_box "'Beta.hw_preset' was changed by another program. Do you want to replace it?"
    hw_key Return # "OK"
    sleep 0.7
    hw_grab "name-prompt-$(basename "$removed")"
    click_button 400 180 86 146 114 24 # "Ok" with the proposed name
    sleep 1
    [ -f "$beta" ] || hw_fail "no $beta after saving under the proposed name; User/ holds: $(ls -A "$folder/User" 2>&1)"
    hw_expect_eq "$(preset_attr "$beta" preset_name)" Beta "name of the saved preset"
    hw_expect_eq "$(preset_attr "$beta" mode)" 1.0 "the user's switch in the saved preset"
    hw_close_and_wait
    hw_expect_eq "$(hw_state_get preset_uid)" "$beta_uid" "current preset: Beta again, at its old path"
done
