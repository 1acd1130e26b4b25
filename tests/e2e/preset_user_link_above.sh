# A "User" link to the home folder (which holds the presets folder) in the real program: the
# program says once, in the window and in the log, why the presets there are not listed; "Save
# as" then fails with a "Write error!" box instead of writing through the link.
source "$HW_E2E_LIB"
source "$(dirname "${BASH_SOURCE[0]}")/preset_helpers.sh"

mkdir -p "$folder"
ln -s "$HOME" "$folder/User"
write_preset "$HOME/Mine.hw_preset" "{MINE}" Mine
reason="'User' is a link to $HOME, which holds the presets folder"

hw_cfg_write shouldMuteInput=1 "filterState=$(hw_state_text --preset "$default_uid")"
start_editor
sleep 0.5
hw_grab told
# The message panel (500 x 180) centred in the window: its "?" badge is a disc of the look's
# background blended with 0xff00b0b9 at alpha 0.4.
cx=$(((w - 500) / 2)) cy=$(((h - 180) / 2))
hw_expect_pixel $((cx + 36)) $((cy + 70)) 0x08545e "the message panel's badge" 6
grep -F "$reason" "$HW_OUT/program.log" || hw_fail "the log does not say why the User presets are not listed"
click_button 500 180 96 146 129 24 # "Ok"
sleep 0.7

hw_log "Save as fails and says so; the reason is not logged again"
toolbar_click save_as
save_as_typed "Linked"
wait_message_box "Write error!"
hw_grab write-error
hw_key Return
[ ! -e "$HOME/Linked.hw_preset" ] || hw_fail "Save as wrote through the link into $HOME"
hw_expect_eq "$(grep -cF "$reason" "$HW_OUT/program.log")" 1 "times the reason is in the log"
hw_close_and_wait
