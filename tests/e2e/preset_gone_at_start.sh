# A user preset whose file is missing when the program starts, in the real program: the user
# steps to Beta, types a sensitivity and closes; before the next start Beta's file is deleted,
# or User/ is a link to a synced folder on a drive that is not mounted yet. After the start Beta
# is still current, shown by its name with the "*" mark exactly as before the close, and its
# edits are kept: choosing another preset asks "Preset has changes" first. "Cancel" keeps them;
# then, with the file deleted, "Yes" offers to save Beta under a name and writes it with both
# edits at its old place before the chosen preset is loaded; with the drive mounted again, Save
# writes both edits into the synced file. The other preset's file stays byte for byte.
source "$HW_E2E_LIB"
source "$(dirname "${BASH_SOURCE[0]}")/preset_helpers.sh"

alpha="$folder/User/Alpha.hw_preset" beta="$folder/User/Beta.hw_preset"
alpha_uid="$(uid_of_path "$alpha")" beta_uid="$(uid_of_path "$beta")"
synced="$HOME/Sync/Presets"
gone_question="'Beta.hw_preset' is gone. Do you want to save the preset under a name?"

type_sensitivity() { # <plain value>: types it into the sensitivity box of the Easy panel at (60, 30)
    hw_click $((60 + 686 + 85 + 22)) $((30 + 82 + 48 + 10))
    sleep 0.3
    hw_key ctrl+a
    hw_type "$1"
    hw_key Return
    sleep 0.7
}

expect_panel() { # <width> <what>: a message panel of that width (180 high) is open in the window:
    # its "?" badge, a disc of the look's background blended with 0xff00b0b9 at alpha 0.4
    hw_expect_pixel $(((w - $1) / 2 + 36)) $(((h - 180) / 2 + 70)) 0x08545e "$2" 6
}

expect_no_panel() { # <width> <what>
    ! hw_pixel_near $(((w - $1) / 2 + 36)) $(((h - 180) / 2 + 70)) 0x08545e 6 || hw_fail "$2 is still open"
}

expect_attr() { # <file> <attribute> <number>: the preset's value, compared as a float
    local value
    value="$(preset_attr "$1" "$2")"
    python3 -c "import sys; sys.exit(0 if abs(float('$value') - $3) < 1e-6 else 1)" \
        || hw_fail "$2 in $1: got '$value', expected $3"
    hw_log "ok: $2 in $(basename "$1") = $value"
}

expect_saved_beta() { # <file>: Beta as saved by the program, with both of the user's edits
    hw_expect_eq "$(preset_attr "$1" uid)" "$beta_uid" "uid of the saved Beta"
    hw_expect_eq "$(preset_attr "$1" preset_name)" Beta "name of the saved Beta"
    hw_expect_eq "$(preset_attr_count "$1")" 14 "attributes of the saved Beta"
    expect_attr "$1" e_sens 0.3 # typed before the close
    expect_attr "$1" mode 0     # switched after the restart
}

for how in deleted unmounted; do
    hw_log "== Beta's file $how before the start"
    rm -rf "$folder" "$HOME/Sync" "$HOME/Sync.away"
    place="$folder/User"
    if [ "$how" = unmounted ]; then
        mkdir -p "$synced" "$folder"
        ln -s "$synced" "$folder/User"
        place="$synced"
    fi
    write_preset "$place/Alpha.hw_preset" "$alpha_uid" Alpha mode=1.0
    write_preset "$place/Beta.hw_preset" "$beta_uid" Beta mode=1.0
    cp "$place/Alpha.hw_preset" "$HW_OUT/alpha.hw_preset"

    hw_log "the user steps to Beta, types a sensitivity and closes"
    hw_cfg_write shouldMuteInput=1 "filterState=$(hw_state_text --preset "$default_uid")"
    start_editor
    step_to 1 "$(item_of "$beta")"
    type_sensitivity 30
    [ "$(mark_pixels)" -gt 3 ] || hw_fail "no \"*\" mark on the changed Beta"
    hw_grab "$how-combo-before" "$combo_x" 3 260 24
    hw_close_and_wait
    hw_expect_eq "$(hw_state_get preset_uid)" "$beta_uid" "current preset at the close"
    hw_state_xml >"$HW_OUT/$how-state-at-close.xml"
    hw_expect_eq "$(hw_state_get e_sens)" 30.0 "sensitivity at the close"

    case "$how" in
        deleted) rm "$beta" ;;
        unmounted) mv "$HOME/Sync" "$HOME/Sync.away" ;;
    esac

    hw_log "after the start Beta is current, shown as before the close"
    start_editor
    if [ "$how" = unmounted ]; then
        expect_panel 500 "the message about the User link"
        hw_grab "$how-link-told"
        click_button 500 180 96 146 129 24 # "Ok"
        sleep 0.7
    fi
    hw_grab "$how-start"
    hw_grab "$how-combo-after" "$combo_x" 3 260 24
    differing="$(compare -metric AE "$HW_OUT/$how-combo-before.png" "$HW_OUT/$how-combo-after.png" null: 2>&1)" || true
    hw_expect_eq "$differing" 0 "pixels of the combo box that differ from Beta with its mark before the close"
    turn_mode_switch # to Adv: the user's edit after the start

    hw_log "choosing the preset before Beta asks first; Cancel keeps Beta and its edits"
    choose_from_combo Up
    expect_panel 600 "the \"Preset has changes\" prompt"
    hw_grab "$how-asked"
    click_button 600 180 390 146 114 24 # "Cancel"
    sleep 0.7
    expect_no_panel 600 "the \"Preset has changes\" prompt"
    [ "$(mark_pixels)" -gt 3 ] || hw_fail "the \"*\" mark went after Cancel"

    if [ "$how" = deleted ]; then
        hw_log "asked again, Yes saves Beta under its name at its old place, then Alpha is loaded"
        choose_from_combo Up
        expect_panel 600 "the \"Preset has changes\" prompt"
        click_button 600 180 86 146 114 24 # "Yes"
        wait_message_box "$gone_question"
        hw_grab "$how-gone-question"
        hw_key Return # "OK"
        sleep 0.7
        hw_grab "$how-name-prompt"
        click_button 400 180 86 146 114 24 # "Ok" with the proposed name
        sleep 1
        [ -f "$beta" ] || hw_fail "no $beta after saving under the proposed name; User/ holds: $(ls -A "$folder/User" 2>&1)"
        expect_saved_beta "$beta"
        expect_same_bytes "$HW_OUT/alpha.hw_preset" "$alpha" "Alpha"
        hw_close_and_wait
        hw_expect_eq "$(hw_state_get preset_uid)" "$alpha_uid" "current preset: the one chosen"
    else
        hw_log "with the drive mounted again, Save writes Beta into the synced folder unasked"
        mv "$HOME/Sync.away" "$HOME/Sync"
        toolbar_click save
        expect_no_message_box "Write error!"
        expect_no_message_box "'Beta.hw_preset' was changed by another program. Do you want to replace it?"
        expect_saved_beta "$synced/Beta.hw_preset"
        expect_same_bytes "$HW_OUT/alpha.hw_preset" "$synced/Alpha.hw_preset" "Alpha"
        [ "$(mark_pixels)" -eq 0 ] || hw_fail "\"*\" mark after the save"
        hw_close_and_wait
        hw_expect_eq "$(hw_state_get preset_uid)" "$beta_uid" "current preset: Beta"
    fi
    stored="$(python3 -c 'import sys, xml.etree.ElementTree as E
o = E.parse(sys.argv[1]).getroot().find("otherState")
print(o.get("preset_name", ""), o.get("preset_file", ""))' "$HW_OUT/$how-state-at-close.xml")"
    hw_expect_eq "$stored" "Beta $beta" "name and file stored with Beta at the first close"
done
