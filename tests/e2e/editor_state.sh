# The stored plug-in state as the program writes and reads it: a start without one stores
# <params> and an <otherState> with the editor size, control-panel centre and preset uid;
# a state written before a start opens the editor at its size, and closing stores it back.
# Also exercises the editor helpers: a click lands at the window's origin plus the editor
# point, and the pixels there are the editor's.
source "$HW_E2E_LIB"

# The editor's colours: the toolbar band (30 rows) in the bar colour, the main panel in the
# panel colour (its spectrum plot in the background colour), the status bar's 30 rows at the
# bottom (empty in the middle column) in the bar colour.
bar=0x17212b panel=0x17212b plot=0x0e1621

hw_log "no stored state: what the program stores"
hw_cfg_write shouldMuteInput=1
hw_start
hw_wait_window
hw_close_and_wait
hw_state_xml | tee "$HW_OUT/first-state.xml"
grep -q '<params>.*<PARAM id="in_level" value="[^"]*"/>.*</params><otherState ' "$HW_OUT/first-state.xml" \
    || hw_fail "stored state has no <params> with PARAM entries before <otherState>"
for name in preset_uid wnd.x wnd.y ctrl.x ctrl.y; do
    hw_state_get "$name" >/dev/null
done

hw_log "a stored state with size, control-panel centre, preset uid and a parameter"
hw_cfg_write shouldMuteInput=1 \
    "filterState=$(hw_state_text --size 1100x700 --ctrl 0.25,0.75 --preset uid-42 in_level=0.5)"
hw_start
hw_wait_window
read -r wx wy w h < <(hw_geometry)
hw_expect_eq "$w $h" "1100 700" "window size from the stored editor size"

# Bottom right of the main panel, right of the control panel (856 x 212; the stored centre
# 0.25, 0.75 puts it at the left edge, rows 404 to 615): the main panel shows there.
px=$((w - 60)) py=$((h * 3 / 4))
hw_click "$px" "$py"
eval "$(xdotool getmouselocation --shell)"
hw_expect_eq "$X $Y" "$((wx + px)) $((wy + py))" "pointer after a click at editor point $px,$py"
hw_expect_pixel "$px" "$py" "$plot" "spectrum plot under the click"
# Rows at the edges of the bands, in the middle column: places exact to the pixel.
for entry in "0 $bar toolbar" "29 $bar toolbar" "$((h - 31)) $panel main-panel" \
             "$((h - 30)) $bar status-bar" "$((h - 1)) $bar status-bar"; do
    read -r row colour what <<<"$entry"
    hw_expect_pixel $((w / 2)) "$row" "$colour" "$what row $row"
done
hw_grab editor
hw_close_and_wait

hw_state_xml >"$HW_OUT/second-state.xml"
hw_expect_eq "$(hw_state_get wnd.x) $(hw_state_get wnd.y)" "1100 700" "stored editor size"
hw_expect_eq "$(hw_state_get ctrl.x) $(hw_state_get ctrl.y)" "0.25 0.75" "stored control-panel centre"
hw_expect_eq "$(hw_state_get preset_uid)" uid-42 "stored preset uid"
hw_expect_eq "$(hw_state_get in_level)" 0.5 "stored in_level"
