# Names typed into "Save Preset As" in the real program: a name starting with "~", the names
# ".", ".." and "???", and a long name in Greek letters each become a visible preset file in
# User/ with the typed name inside; no error is shown. When the save fails (User replaced by a
# file), the "Write error!" box with the long name fits inside the window.
source "$HW_E2E_LIB"
source "$(dirname "${BASH_SOURCE[0]}")/preset_helpers.sh"

omegas="$(python3 -c 'print("Ω" * 127)')" # 254 bytes
hw_cfg_write shouldMuteInput=1
start_editor

while IFS='|' read -r name file; do
    hw_log "Save as '$name'"
    toolbar_click save_as
    save_as_typed "$name"
    expect_no_message_box "Write error!"
    [ -f "$folder/User/$file" ] || hw_fail "no $file for the name '$name'; User/ holds: $(ls -A "$folder/User" 2>&1)"
    hw_expect_eq "$(preset_attr "$folder/User/$file" preset_name)" "$name" "name inside $file"
done <<NAMES
~Lead|_Lead.hw_preset
.|_.hw_preset
..|__.hw_preset
???|Preset.hw_preset
NAMES

hw_log "Save as a name too long for a file name"
toolbar_click save_as
save_as_typed "$omegas"
expect_no_message_box "Write error!"
long="$folder/User/${omegas:0:100}.hw_preset" # 200 bytes, room for a number and the extension
[ -f "$long" ] || hw_fail "no $long; User/ holds: $(ls -A "$folder/User" 2>&1)"
# xdotool may drop a letter of a long non-ASCII text: the name is the typed one, too long for a file name.
python3 -c 'import sys; n = sys.argv[1]; sys.exit(0 if set(n) == {"Ω"} and len(n.encode()) + 10 > 255 else 1)' \
    "$(preset_attr "$long" preset_name)" || hw_fail "name inside $long: $(preset_attr "$long" preset_name)"
hw_expect_eq "$(find "$folder" -name '.*' | wc -l)" 0 "hidden files"

hw_log "a failed save of the long name: the error box fits inside the window"
rm -rf "$folder/User"
echo "not a folder" >"$folder/User"
toolbar_click save_as
save_as_typed "$omegas"
wait_message_box "Write error!"
hw_screenshot error-box
read -r bx by bw bh < <("$HW_WMCTL" geometry "$HW_BOX")
[ "$bx" -ge "$wx" ] && [ $((bx + bw)) -le $((wx + w)) ] \
    || hw_fail "the error box ($bx, $by, ${bw}x$bh) reaches beyond the window ($wx, $wy, ${w}x$h)"
hw_log "ok: error box ($bx, $by, ${bw}x$bh) inside the window ($wx, $wy, ${w}x$h)"
hw_key Return
expect_no_message_box "Write error!"
hw_close_and_wait
