# The promotion bar in the program: shown along the bottom edge, below the status bar, when the
# plug-in settings file holds a "pb" time 13 hours old (and "pb" is then set to now); its cross
# removes it, so the status bar sits at the bottom edge again; the next start shows none.
source "$HW_E2E_LIB"

# The status bar in the bar colour; the promotion bar in the background colour beside its banner.
bar=0x17212b background=0x0e1621
plugin_cfg="$HW_CFG_DIR/Zandrel-Hushwave_plugin.cfg"

write_pb() { # <ms since 1970>
    mkdir -p "$HW_CFG_DIR"
    printf '<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n  <VALUE name="pb" val="%s"/>\n</PROPERTIES>\n' \
        "$1" >"$plugin_cfg"
}
read_pb() { # "pb" in whole ms (JUCE may write the double in exponent form)
    local value
    value="$(sed -n 's/.*<VALUE name="pb" val="\([^"]*\)".*/\1/p' "$plugin_cfg")"
    [ -n "$value" ] && printf '%.0f\n' "$value"
}
now_ms() { echo $(($(date +%s%N) / 1000000)); }

hw_log "pb 13 hours old: the bar is shown"
hw_cfg_write shouldMuteInput=1
start_ms=$(now_ms)
write_pb $((start_ms - 13 * 3600 * 1000))
hw_start
hw_wait_window
read -r _ _ w h < <(hw_geometry)
hw_grab with-bar

# Promotion bar rows h-60..h-1 (the banner in the middle, the background beside it), the
# status bar's rows h-90..h-61 directly above. Column 100 is free of the status bar's controls.
hw_expect_pixel 5 $((h - 30)) "$background" "promotion bar beside the banner"
hw_pixel $((w / 2)) $((h - 30))
hw_rgb "$background"
[ "$HW_PIXEL" != "$HW_RGB" ] || hw_fail "no banner in the middle of the bar (pixel $HW_PIXEL)"
hw_expect_pixel 100 $((h - 59)) "$background" "promotion bar's top rows"
hw_expect_pixel 100 $((h - 61)) "$bar" "status bar's bottom row, directly above"

hw_log "the cross removes the bar"
hw_click $((w - 12)) $((h - 48))
sleep 1
hw_grab without-bar
hw_expect_pixel 100 $((h - 30)) "$bar" "status bar's top row, 30 rows above the bottom edge"
hw_expect_pixel 100 $((h - 1)) "$bar" "status bar's bottom row at the bottom edge"
hw_expect_pixel $((w / 2)) $((h - 30)) "$bar" "no banner left"
hw_close_and_wait

pb=$(read_pb)
# Within a second of the start: the stored double may be rounded to fewer digits.
[ -n "$pb" ] && [ "$pb" -ge $((start_ms - 1000)) ] && [ "$pb" -le "$(now_ms)" ] \
    || hw_fail "pb after the showing is '$pb', expected the time of the start ($start_ms)"
hw_log "ok: pb set to the time of the showing ($pb)"

hw_log "pb just set: no bar at the next start"
hw_start
hw_wait_window
hw_expect_pixel 100 $((h - 1)) "$bar" "status bar at the bottom edge"
hw_expect_pixel $((w / 2)) $((h - 30)) "$bar" "no banner"
hw_close_and_wait
