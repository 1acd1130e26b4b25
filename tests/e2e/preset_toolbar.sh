# The toolbar's preset buttons in the real program, clicked: next and previous step through the
# list in its order, Save writes the preset stepped to (and no other file), Save as writes a new
# file under the typed name with the uid of its path, Delete asks and then removes the current
# file: for a preset that is not the last one the next preset becomes current, for the last one
# the one before it. Every other preset file stays byte for byte as it was.
source "$HW_E2E_LIB"
source "$(dirname "${BASH_SOURCE[0]}")/preset_helpers.sh"

for name in A B C; do
    write_preset "$folder/User/$name.hw_preset" "$(uid_of_path "$folder/User/$name.hw_preset")" "$name"
done
mapfile -t order < <(preset_order) # item ids 2, 3, 4
mkdir -p "$HW_OUT/before"
cp "$folder"/User/*.hw_preset "$HW_OUT/before/"
unchanged_but() { # <file>: every preset file but that one is as it was
    local f
    for f in "${order[@]}"; do
        [ "$f" = "$1" ] || [ ! -e "$f" ] || expect_same_bytes "$HW_OUT/before/$(basename "$f")" "$f" "untouched preset"
    done
}

hw_log "next, next, previous: the first preset; Save writes it"
hw_cfg_write shouldMuteInput=1 "filterState=$(hw_state_text --preset "$default_uid")"
start_editor
step_to 1 3
step_to 3 2
turn_mode_switch
hw_grab changed
toolbar_click save
hw_expect_eq "$(preset_attr "${order[0]}" mode)" 1.0 "mode saved in ${order[0]}"
hw_expect_eq "$(preset_attr "${order[0]}" uid)" "$(uid_of_path "${order[0]}")" "uid kept by the save"
unchanged_but "${order[0]}"
cp "${order[0]}" "$HW_OUT/before/"

hw_log "Save as: a new file with the typed name"
toolbar_click save_as
hw_grab name-prompt
save_as_typed "Typed"
typed="$folder/User/Typed.hw_preset"
[ -f "$typed" ] || hw_fail "no file $typed after Save as"
hw_expect_eq "$(preset_attr "$typed" uid)" "$(uid_of_path "$typed")" "uid of the new preset"
hw_expect_eq "$(preset_attr "$typed" preset_name)" Typed "name of the new preset"
hw_expect_eq "$(preset_attr "$typed" mode)" 1.0 "the current values in the new preset"
unchanged_but "$typed"
cp "$typed" "$HW_OUT/before/"
hw_close_and_wait
hw_expect_eq "$(hw_state_get preset_uid)" "$(uid_of_path "$typed")" "current preset after Save as"

delete_item() { # <item id> <its file> <file of the preset expected current afterwards> <what>
    hw_cfg_write shouldMuteInput=1 "filterState=$(hw_state_text --preset "$default_uid")"
    start_editor
    step_to 1 "$1"
    toolbar_click delete
    hw_grab "delete-prompt-$1"
    click_button 500 180 96 146 129 24 # "Ok"
    sleep 1
    [ ! -e "$2" ] || hw_fail "$2 was not deleted"
    unchanged_but "$2"
    hw_close_and_wait
    hw_expect_eq "$(hw_state_get preset_uid)" "$(preset_attr "$3" uid)" "$4"
}

mapfile -t order < <(preset_order) # A, B, C and Typed
hw_log "Delete of a preset that is not the last: the next one becomes current"
delete_item 2 "${order[0]}" "${order[1]}" "current preset after deleting ${order[0]}"
hw_log "Delete of the last preset: the one before it becomes current"
delete_item 4 "${order[3]}" "${order[2]}" "current preset after deleting the last one"
hw_expect_eq "$(ls "$folder/User" | wc -l)" 2 "presets left"
