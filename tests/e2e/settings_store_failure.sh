# A store that fails during the session is told in the window (and on standard error) once per
# episode, and the program keeps trying: when the folder takes files again, the window says so
# and the disk holds what the user changed meanwhile. Two ways a store fails after the start:
# the config folder made read-only, and a full disk (a small tmpfs over the config folder,
# filled). The change is a click on the first mode switch ("mode" 0 <-> 1).
source "$HW_E2E_LIB"
source "$(dirname "${BASH_SOURCE[0]}")/settings_helpers.sh"

kept="$HW_OUT/kept-cfg" # the folder's files while a tmpfs covers it

break_read_only() { mount --bind "$HW_CFG_DIR" "$HW_CFG_DIR" && mount -o remount,bind,ro "$HW_CFG_DIR"; }
mend_read_only() { umount "$HW_CFG_DIR"; }
break_full() {
    rm -rf "$kept" && cp -a "$HW_CFG_DIR" "$kept"
    mount -t tmpfs -o size=128k tmpfs "$HW_CFG_DIR" && cp -a "$kept/." "$HW_CFG_DIR/"
    dd if=/dev/zero of="$HW_CFG_DIR/filler" bs=4k 2>/dev/null || true # until the disk is full
}
mend_full() { rm -f "$HW_CFG_DIR/filler"; }
end_full() { umount "$HW_CFG_DIR"; }

for way in read_only full; do
    hw_log "case $way"
    rm -rf "$HW_CFG_DIR"
    hw_cfg_write shouldMuteInput=1 posX=100 posY=100 "filterState=$(hw_state_text mode=0)"
    hw_start
    hw_wait_window
    sleep 2 # both files stored at start
    "break_$way" || hw_fail "$way: could not break the folder"
    mark_log

    toggle_mode
    expect_notice "Settings cannot be stored in $HW_CFG" "$way: the store fails" "$way-fails"
    hw_log "more changes while storing fails: no second notice"
    toggle_mode
    sleep 1
    toggle_mode
    sleep 4 # two more tries
    hw_expect_pixel 295 15 "$BAR" "$way: no second notice in the same episode" 3
    hw_expect_eq "$(stored_mode)" 0 "$way: stored mode while storing fails"

    mark_log
    "mend_$way"
    expect_notice "Settings are stored again in $HW_CFG" "$way: stored again" "$way-again"
    wait_stored_mode 1 "$way: the change made while storing failed"
    [ "$(find "$HW_CFG_DIR" -name '.*.tmp' | wc -l)" -eq 0 ] || hw_fail "$way: temporary files left ($(ls -a "$HW_CFG_DIR"))"
    hw_close_and_wait
    [ "$way" != full ] || end_full
done
