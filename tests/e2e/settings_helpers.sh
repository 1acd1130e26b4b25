# Helpers for the end-to-end tests of the settings files; source it after "$HW_E2E_LIB".
# Places are editor points of the default 976 x 600 editor at first start: the settings notice
# is an overlay that dims the toolbar (at 295,15), the control panel is at (60, 30).

DIMMED="49,57,64" # the toolbar under an overlay's grey at alpha 0.25
BAR="23,33,43"
plugin_cfg="$HW_CFG_DIR/Zandrel-Hushwave_plugin.cfg"
HW_LOG_MARK=0 # expect_notice looks for its log line after this many lines of program.log

mark_log() { # later log checks see only what the program writes from now on
    HW_LOG_MARK="$(wc -l <"$HW_OUT/program.log" 2>/dev/null || echo 0)"
}

logged_since_mark() { # <text>: prints the last line logged since mark_log that holds the text
    tail -n +"$((HW_LOG_MARK + 1))" "$HW_OUT/program.log" 2>/dev/null | grep -F -- "$1" | tail -n1
}

expect_notice() { # <text in the log line> <what> <screenshot name>: the overlay is shown and the
    # line was logged; closes it with Escape and checks that it does not come back
    local line
    hw_wait_pixel 295 15 "$DIMMED" "$2: the overlay dims the toolbar" 30 3
    hw_grab "notice-$3"
    line="$(logged_since_mark "$1")"
    [ -n "$line" ] || hw_fail "$2: no line with '$1' in program.log"
    hw_log "ok: $2: logged '$line'"
    hw_key Escape
    hw_wait_pixel 295 15 "$BAR" "$2: the overlay closes" 30 3
    sleep 1
    hw_expect_pixel 295 15 "$BAR" "$2: shown once" 3
}

toggle_mode() { # clicks the first mode switch of the control panel at its first-start place
    hw_click $((60 + 704 + 49)) $((30 + 169 + 16))
}

stored_mode() { # the stored "mode" as a whole number (it is stored as a real number)
    local value
    value="$(hw_state_get mode)" && printf '%.0f' "$value"
}

wait_stored_mode() { # <mode> <what>: waits until the settings file holds that mode (at most 8 s)
    local deadline=$((SECONDS + 8))
    until [ "$(stored_mode)" = "$1" ]; do
        [ $SECONDS -lt $deadline ] || hw_fail "$2: stored mode is '$(stored_mode)', expected $1"
        sleep 0.25
    done
    hw_log "ok: $2: stored mode $1"
}
