# Leftovers and files the real program must not lose: the hidden temporary files of writes that
# were killed go at start, once they are stale, while files the user named alike and a write's
# fresh temporary stay; preset files skipped when the list is read are named in the log; Save
# over a preset the user made read-only (0444) is refused with a message; a preset that is a link
# is saved through to its target and stays a link. Refused files stay byte for byte.
source "$HW_E2E_LIB"
source "$(dirname "${BASH_SOURCE[0]}")/preset_helpers.sh"

hw_log "stale leftovers go, the user's look-alikes stay, skipped presets are named in the log"
mkdir -p "$folder/User/Sub"
stale=(.preset-write-0123456789abcdef.tmp User/.preset-write-00000000deadbeef.tmp User/Sub/.preset-write-7777777777777777.tmp)
for leftover in "${stale[@]}"; do
    echo '<Zandrel-Hushwave' >"$folder/$leftover"
    touch -d '1 hour ago' "$folder/$leftover"
done
kept=(User/.notes.tmp User/.preset-write-my-notes.tmp .preset-write.tmp .preset-write-fedcba9876543210.tmp)
for file in "${kept[@]}"; do
    echo "mine" >"$folder/$file"
done
touch -d '1 hour ago' "$folder/User/.preset-write-my-notes.tmp" "$folder/.preset-write.tmp"
python3 - "$folder" <<'PY'
import sys
with open(sys.argv[1] + "/Huge.hw_preset", "w") as f:
    f.write('<Zandrel-Hushwave uid="{HUGE}" preset_name="Huge"/>' + " " * 300000)
with open(sys.argv[1] + "/Broken.hw_preset", "wb") as f:
    f.write(b'<Zandrel-Hushwave preset_name="\xc3\x28"/>')
PY
hw_cfg_write shouldMuteInput=1
start_editor
hw_close_and_wait
for file in "${stale[@]}"; do
    [ ! -e "$folder/$file" ] || hw_fail "the stale temporary file $file was left"
done
for file in "${kept[@]}"; do
    [ "$(cat "$folder/$file")" = mine ] || hw_fail "$file went too"
done
grep -F "$folder/Huge.hw_preset: larger than 256 KiB" "$HW_OUT/program.log" || hw_fail "Huge.hw_preset not named in the log"
grep -F "$folder/Broken.hw_preset: not UTF-8 text" "$HW_OUT/program.log" || hw_fail "Broken.hw_preset not named in the log"
rm -rf "$folder"/*

hw_log "Save over a read-only preset is refused"
fixed="$folder/User/Fixed.hw_preset"
write_preset "$fixed" "$(uid_of_path "$fixed")" Fixed
chmod 0444 "$fixed"
cp "$fixed" "$HW_OUT/fixed.hw_preset"
hw_cfg_write shouldMuteInput=1 "filterState=$(hw_state_text --preset "$(uid_of_path "$fixed")")"
start_editor
turn_mode_switch
toolbar_click save
wait_message_box "Write error!"
hw_grab read-only
hw_key Return
expect_same_bytes "$HW_OUT/fixed.hw_preset" "$fixed" "the read-only preset"
hw_expect_eq "$(stat -c %a "$fixed")" 444 "its permissions"
hw_close_and_wait
rm -rf "$folder"/*

hw_log "a preset that is a link is saved through to its target"
real="$folder/User/Store/Real.hw_preset" link="$folder/User/Linked.hw_preset"
write_preset "$real" "$(uid_of_path "$real")" Real
ln -s Store/Real.hw_preset "$link"
hw_cfg_write shouldMuteInput=1 "filterState=$(hw_state_text --preset "$default_uid")"
start_editor
step_to 1 "$(item_of "$link")"
turn_mode_switch
toolbar_click save
expect_no_message_box "Write error!"
[ -L "$link" ] || hw_fail "$link is no longer a link"
hw_expect_eq "$(preset_attr "$real" mode)" 1.0 "the switch saved in the link's target"
hw_close_and_wait
