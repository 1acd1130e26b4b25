# Presets in the real program, with real clicks and typing on the preset combo box and the
# prompts: the first start makes the presets folder; crafted files in it (deep nesting, a file
# above the size cap, a named pipe, a link to "/") do not stop the program from starting and
# closing; with unsaved changes on the default preset, choosing another preset asks, "Yes" asks
# for a name, and the typed name becomes a file with its uid and the 14 attributes; with unsaved
# changes on a user preset, "Yes" saves it in place (a new file, same uid) and goes on.
source "$HW_E2E_LIB"
source "$(dirname "${BASH_SOURCE[0]}")/preset_helpers.sh"

hw_log "first start: the presets folder is made"
hw_cfg_write shouldMuteInput=1
[ ! -e "$folder" ] || hw_fail "presets folder exists before the first start"
start_editor
[ -d "$folder" ] || hw_fail "no presets folder $folder after the first start"
hw_close_and_wait

hw_log "crafted files do not stop the program"
python3 - "$folder" <<'PY'
import os, sys
folder = sys.argv[1]
with open(os.path.join(folder, "Deep.hw_preset"), "w") as f:
    f.write('<Zandrel-Hushwave uid="{DEEP}" preset_name="Deep">' + "<a>" * 80000)
with open(os.path.join(folder, "Huge.hw_preset"), "w") as f:
    f.write('<Zandrel-Hushwave uid="{HUGE}" preset_name="Huge">' + "<a/>" * 300000 + "</Zandrel-Hushwave>")
os.mkfifo(os.path.join(folder, "Pipe.hw_preset"))
os.symlink("/", os.path.join(folder, "Root"))
PY
start_editor
hw_grab crafted
hw_close_and_wait
rm -rf "$folder"/*

# A user preset with every parameter at 0.5 (normalised), except the on/off ones.
mkdir -p "$folder/User"
bass="$folder/User/Bass.hw_preset"
bass_uid="$(uid_of_path "$bass")"
cat >"$bass" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<Zandrel-Hushwave uid="$bass_uid" preset_name="Bass" in_level="0.5" bypass="0.0" out_level="0.5" mode="1.0"
    threshold="0.5" auto="0.0" depth="0.5" attack="0.5" hold="0.5" decay="0.5" e_sens="0.5" e_type="0.0"/>
XML

hw_log "changes on the default preset: Yes asks for a name, the typed name becomes a preset"
hw_cfg_write shouldMuteInput=1 "filterState=$(hw_state_text --preset "$default_uid" in_level=0.5)"
start_editor
hw_grab default-changed
[ "$(mark_pixels)" -gt 3 ] || hw_fail "no \"*\" mark on the changed default preset"
choose_from_combo Down                 # from "default" to "Bass"
hw_grab save-changes-prompt
click_button 600 180 86 146 114 24     # "Yes"
sleep 0.7
hw_grab name-prompt
hw_click $(((w - 400) / 2 + 200)) $(((h - 180) / 2 + 83))   # into the name field
hw_key ctrl+a
hw_type "Typed"
hw_grab name-typed
click_button 400 180 86 146 114 24     # "Ok"
sleep 1
typed="$folder/User/Typed.hw_preset"
[ -f "$typed" ] || hw_fail "no file $typed after Save as"
hw_expect_eq "$(preset_attr "$typed" uid)" "$(uid_of_path "$typed")" "uid of the new preset"
hw_expect_eq "$(preset_attr "$typed" preset_name)" Typed "name of the new preset"
hw_expect_eq "$(preset_attr_count "$typed")" 14 "attributes of the new preset"
hw_expect_eq "$(preset_attr "$typed" in_level)" 0.5 "the changed value in the new preset"
hw_grab after-save-as
[ "$(mark_pixels)" -eq 0 ] || hw_fail "\"*\" mark after loading Bass"
hw_close_and_wait
hw_expect_eq "$(hw_state_get preset_uid)" "$bass_uid" "current preset after Save as: the chosen one"

hw_log "changes on a user preset: Yes saves it in place and goes on"
rm "$typed" # the list is default, Bass again
inode_before="$(stat -c %i "$bass")"
hw_cfg_write shouldMuteInput=1 "filterState=$(hw_state_text --preset "$bass_uid" in_level=0.25)"
start_editor
[ "$(mark_pixels)" -gt 3 ] || hw_fail "no \"*\" mark on the changed user preset"
choose_from_combo Up                   # from "Bass" to "default"
hw_grab save-changes-user
click_button 600 180 86 146 114 24     # "Yes"
sleep 1
hw_expect_eq "$(preset_attr "$bass" uid)" "$bass_uid" "uid kept by the save"
hw_expect_eq "$(preset_attr "$bass" in_level)" 0.25 "saved value"
[ "$(stat -c %i "$bass")" != "$inode_before" ] || hw_fail "the preset was not replaced by a new file"
[ -z "$(find "$folder" -name '*.tmp')" ] || hw_fail "a temporary file was left"
hw_close_and_wait
hw_expect_eq "$(hw_state_get preset_uid)" "$default_uid" "current preset after Yes: the chosen one"
