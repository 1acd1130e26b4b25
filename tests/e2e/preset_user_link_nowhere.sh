# A "User" link that leads nowhere, in the real program: to a synced folder that is not there (a
# drive not mounted), or back to itself. The program says once, in the window and in the log,
# what the link points to and why the presets there are not listed; "Save as" then fails with a
# "Write error!" box and makes no folder where the link points.
source "$HW_E2E_LIB"
source "$(dirname "${BASH_SOURCE[0]}")/preset_helpers.sh"

cases=(
    "$HOME/Sync/Presets|which does not exist"
    "User|which leads round a loop of links"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r link why <<<"$entry"
    hw_log "== User is a link to $link"
    rm -rf "$folder"
    mkdir -p "$folder"
    ln -s "$link" "$folder/User"
    reason="'User' is a link to $link, $why" # the link's own text, as "ls -l" shows it

    hw_cfg_write shouldMuteInput=1 "filterState=$(hw_state_text --preset "$default_uid")"
    start_editor
    shot="told-$(basename "$link")"
    hw_grab "$shot"
    # The message panel (500 x 180) centred in the window: its "?" badge is a disc of the look's
    # background blended with 0xff00b0b9 at alpha 0.4.
    hw_expect_pixel $(((w - 500) / 2 + 36)) $(((h - 180) / 2 + 70)) 0x08545e "the message panel's badge" 6
    grep -F "User presets not listed: $reason" "$HW_OUT/program.log" \
        || hw_fail "the log does not say why the User presets are not listed"
    click_button 500 180 96 146 129 24 # "Ok"
    sleep 0.7

    hw_log "Save as fails and names the reason; the reason is not logged again"
    toolbar_click save_as
    save_as_typed "Linked"
    wait_message_box "Write error!"
    hw_grab "write-error-$(basename "$link")"
    hw_key Return
    [ ! -e "$HOME/Sync" ] || hw_fail "a folder was made where the link points: $(find "$HOME/Sync")"
    hw_expect_eq "$(readlink "$folder/User")" "$link" "where the User link points"
    hw_close_and_wait
    hw_expect_eq "$(grep -cF "$reason" "$HW_OUT/program.log")" 1 "times the reason is in the log"
done
