# A change survives every way the program can end. SIGHUP (the terminal closed) is a quit
# request that stores the settings at once, as SIGTERM and the close button do. An ending
# that runs no shutdown (SIGKILL, the X connection lost with the X session) keeps what was
# changed a few seconds before: the program stores its settings soon after they change.
# The change is a click on the first mode switch (it toggles "mode" between "Adv", 0, and
# "Easy", 1) and, without a quit, a move of the window.
# Steady use does not postpone the store: with a knob set to a new value every 0.8 s for 23 s,
# an ending without shutdown keeps one of the values of the last few seconds.
source "$HW_E2E_LIB"
source "$(dirname "${BASH_SOURCE[0]}")/settings_helpers.sh"

store_within_s=8 # the program promises a few seconds; generous for a loaded machine

wait_stored() { # <mode> <x> <y>: waits until the settings file holds them
    local deadline=$((SECONDS + store_within_s)) now=""
    while [ $SECONDS -lt $deadline ]; do
        now="$(hw_cfg_has filterState && stored_mode) $(hw_cfg_get posX) $(hw_cfg_get posY)"
        [ "$now" = "$*" ] && { hw_log "ok: stored mode, posX, posY = $now"; return 0; }
        sleep 0.25
    done
    hw_fail "mode, posX, posY '$*' not stored within $store_within_s s of the change (file has '$now')"
}

hw_log "SIGHUP stores the change at once and exits 0"
hw_cfg_write shouldMuteInput=1 posX=100 posY=100 "filterState=$(hw_state_text mode=0)"
hw_start
hw_wait_window
toggle_mode
sleep 0.5
kill -s HUP "$HW_PID"
hw_wait_exit
hw_expect_eq "$HW_RC" 0 "exit code after SIGHUP"
hw_expect_eq "$(stored_mode)" 1 "mode stored by SIGHUP"

# Each ending starts from the state the previous one left: mode 1, then 0, then 1.
mode=1 x=100
for ending in KILL xkill; do
    hw_log "$ending a few seconds after a change"
    hw_start
    hw_wait_window
    toggle_mode
    mode=$((1 - mode)) x=$((x + 50))
    xdotool windowmove "$HW_WID" "$x" 100 || hw_fail "xdotool could not move the window"
    wait_stored "$mode" "$x" 100
    cp "$HW_CFG" "$HW_OUT/before-$ending.cfg"
    if [ "$ending" = KILL ]; then
        kill -s KILL "$HW_PID"
    else
        xkill -id "$HW_WID" >/dev/null || hw_fail "xkill failed"
    fi
    hw_wait_exit
    hw_log "exit status after $ending: $HW_RC"
    hw_expect_eq "$(stored_mode) $(hw_cfg_get posX)" "$mode $x" "mode and posX after $ending"

    hw_start
    hw_wait_window
    read -r wx _ < <(hw_geometry)
    hw_expect_eq "$wx" "$x" "window x at the next start"
    hw_close_and_wait
    hw_expect_eq "$(stored_mode)" "$mode" "mode kept by the next start"
done

# The sensitivity knob (Easy mode) set through its value box, 1, 2, 3 ... one step every 0.8 s.
set_sensitivity() { # <value>
    hw_click $((60 + 686 + 85 + 22)) $((30 + 82 + 48 + 10))
    sleep 0.2
    hw_key ctrl+a
    hw_type "$1"
    hw_key Return
}
step_s=0.8
steps=29           # 23 s
lost_steps_max=4   # 3.2 s: the program promises about 2 s; some room for a loaded machine
for ending in KILL xkill; do
    hw_log "steady use for $(awk "BEGIN { print $steps * $step_s }") s, then $ending"
    hw_cfg_write shouldMuteInput=1 posX=100 posY=100 "filterState=$(hw_state_text mode=1 e_sens=0)"
    hw_start
    hw_wait_window
    start=$(date +%s.%N)
    for ((step = 1; step <= steps; step++)); do
        set_sensitivity "$step"
        sleep "$(awk "BEGIN { t = $start + $step * $step_s - $(date +%s.%N); print (t > 0 ? t : 0) }")"
    done
    if [ "$ending" = KILL ]; then
        kill -s KILL "$HW_PID"
    else
        xkill -id "$HW_WID" >/dev/null || hw_fail "xkill failed"
    fi
    hw_wait_exit
    stored="$(printf '%.0f' "$(hw_state_get e_sens)")"
    [ "$stored" -ge $((steps - lost_steps_max)) ] ||
        hw_fail "after $ending the stored sensitivity is $stored: the last $((steps - stored)) of $steps steps are lost"
    hw_log "ok: after $ending the stored sensitivity is $stored of $steps"
done
