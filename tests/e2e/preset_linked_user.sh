# A user who keeps the User presets in a synced folder and links it into the presets folder, in
# the real program: the linked presets are listed, Save writes into the synced folder, Save as
# makes a new preset there, and the link stays a link.
source "$HW_E2E_LIB"
source "$(dirname "${BASH_SOURCE[0]}")/preset_helpers.sh"

synced="$HOME/Sync/Presets"
mkdir -p "$folder"
ln -s "$synced" "$folder/User"
mine="$folder/User/Mine.hw_preset"
write_preset "$synced/Mine.hw_preset" "$(uid_of_path "$mine")" Mine

hw_cfg_write shouldMuteInput=1 "filterState=$(hw_state_text --preset "$default_uid")"
start_editor
step_to 1 2 # the only other preset
turn_mode_switch
toolbar_click save
expect_no_message_box "Write error!"
hw_expect_eq "$(preset_attr "$synced/Mine.hw_preset" mode)" 1.0 "the switch saved in the synced folder"

toolbar_click save_as
save_as_typed "Synced"
expect_no_message_box "Write error!"
[ -f "$synced/Synced.hw_preset" ] || hw_fail "no Synced.hw_preset in the synced folder"
hw_expect_eq "$(preset_attr "$synced/Synced.hw_preset" uid)" "$(uid_of_path "$folder/User/Synced.hw_preset")" "uid of the new preset"
hw_close_and_wait
[ -L "$folder/User" ] || hw_fail "User is no longer a link"
hw_expect_eq "$(hw_state_get preset_uid)" "$(uid_of_path "$folder/User/Synced.hw_preset")" "current preset after Save as"
