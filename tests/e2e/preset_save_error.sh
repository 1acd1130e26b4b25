# The toolbar's Save in the real program when the preset cannot be written: a full disk, a
# read-only folder, the folder replaced by a file. Each time a "Write error!" box says so, and
# the preset file stays byte for byte as it was.
source "$HW_E2E_LIB"
source "$(dirname "${BASH_SOURCE[0]}")/preset_helpers.sh"

user="$folder/User" mine="$folder/User/Mine.hw_preset"
mkdir -p "$user"
mount -t tmpfs -o size=256k tmpfs "$user" || hw_fail "could not mount a tmpfs on $user"
trap 'umount "$user" 2>/dev/null || true' EXIT # before the world removes its home
write_preset "$mine" "$(uid_of_path "$mine")" Mine
cp "$mine" "$HW_OUT/mine.hw_preset"

save_fails() { # <what>: a changed switch and Save give a "Write error!" box; Mine is unchanged
    turn_mode_switch
    toolbar_click save
    wait_message_box "Write error!"
    hw_grab "error-$1"
    hw_screenshot "screen-$1"
    expect_same_bytes "$HW_OUT/mine.hw_preset" "$2" "$1"
    hw_key Return # "OK"
    expect_no_message_box "Write error!"
}

hw_cfg_write shouldMuteInput=1 "filterState=$(hw_state_text --preset "$(uid_of_path "$mine")")"
start_editor

hw_log "a full disk"
dd if=/dev/zero of="$user/filler" bs=4k 2>/dev/null || true
save_fails full-disk "$mine"
rm "$user/filler"

hw_log "a read-only folder"
# A bind remount: a user namespace may not remount the tmpfs itself read-only.
mount -o remount,bind,ro "$user" || hw_fail "could not make $user read-only"
save_fails read-only "$mine"

hw_log "the folder replaced by a file"
cp "$mine" "$HW_OUT/kept.hw_preset"
umount "$user"
rmdir "$user"
echo "not a folder" >"$user"
save_fails folder-is-a-file "$HW_OUT/kept.hw_preset"
hw_expect_eq "$(cat "$user")" "not a folder" "the file in the folder's place"
hw_close_and_wait
