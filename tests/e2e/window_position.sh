# The window opens at the stored position pulled into the screen (1920x1080, no panels),
# centred when none is stored; closing stores where it is. It appears once, already in its
# place: one native window, mapped once at its final bounds (at 0,0 only when stored there).
source "$HW_E2E_LIB"

# settings | expected x (W = window width) | expected y (H = window height)
cases=(
    "|960-W/2|540-H/2"                 # nothing stored: centred
    "posX=5000 posY=100|1920-W|100"    # past the right edge: pulled back to it
    "posX=-300 posY=50|0|50"           # left of the screen: to its left edge
    "posX=200 posY=3000|200|1080-H"    # below the screen: to its bottom edge
    "posX=300|960-W/2|540-H/2"         # only posX stored: centred
    "posX=123 posY=77|123|77"          # inside: unchanged
    "posX=0 posY=0|0|0"                # the top-left corner: unchanged
)

for entry in "${cases[@]}"; do
    IFS='|' read -r settings want_x want_y <<<"$entry"
    rm -rf "$HW_CFG_DIR"
    # shellcheck disable=SC2086
    [ -z "$settings" ] || hw_cfg_write $settings
    hw_log "case: '${settings:-no settings}'"
    hw_watch_windows
    hw_start
    hw_wait_window
    hw_expect_mapped_once
    hw_watch_stop
    read -r x y w h < <(hw_geometry)
    hw_expect_eq "$x" "$(( ${want_x//W/$w} ))" "x for '$settings'"
    hw_expect_eq "$y" "$(( ${want_y//H/$h} ))" "y for '$settings'"
    [ -n "$settings" ] || hw_screenshot first_start
    hw_close_and_wait
    hw_expect_eq "$(hw_cfg_get posX) $(hw_cfg_get posY)" "$x $y" "stored position after close"
done
