# Ending the program while an overlay (the about box) is open: the window manager's close and
# SIGTERM (a quit request, which first cancels the modal overlay and asks again 100 ms later)
# both exit 0 and store the settings. Run against the sanitizer build too (tools/test.sh), where
# an overlay outliving the editor or the device host would be a use after free.
source "$HW_E2E_LIB"

HEADER="39,104,153" # side-menu header
DIMMED="49,57,64"   # the toolbar under an overlay's grey at alpha 0.25
BAR="23,33,43"

open_about_box() {
    hw_wait_pixel 295 15 "$BAR" "toolbar before the menu"
    hw_click 21 15
    hw_wait_pixel 245 45 "$HEADER" "side menu header"
    hw_click 100 $((60 + 4 * 44 + 22)) # "About...", the fifth row
    hw_wait_pixel 295 15 "$DIMMED" "toolbar dimmed by the about box" 90 3
}

for way in close TERM; do
    rm -f "$HW_CFG"
    hw_start
    hw_wait_window
    open_about_box
    hw_grab "about_before_$way"
    if [ "$way" = close ]; then
        hw_close
    else
        kill -s TERM "$HW_PID"
    fi
    hw_wait_exit
    hw_expect_eq "$HW_RC" 0 "exit code after $way with the about box open"
    for key in posX posY filterState shouldMuteInput audioSetup; do
        hw_cfg_has "$key" || hw_fail "settings file lacks $key after $way with the about box open"
    done
    hw_log "ok: $way with the about box open stored the settings"
done
