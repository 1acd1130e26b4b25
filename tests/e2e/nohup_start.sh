# A signal that was ignored when the program started stays ignored: started under nohup, the
# program outlives the terminal that started it (SIGHUP), and started as a script's background
# job it is not ended by the Ctrl+C meant for the script (SIGINT, which a shell without job
# control ignores in its background jobs). After such a signal it still runs, a later start
# still finds it running, and SIGTERM still stores the settings and quits. (Without these
# starts, SIGHUP and SIGINT are quit requests: settings_endings, settings_persistence.)
source "$HW_E2E_LIB"

ignores() { # <pid> <signal>: true when the process ignores the signal
    local mask
    mask="$(awk '/^SigIgn:/ { print $2 }' "/proc/$1/status")"
    (((0x$mask >> ($(kill -l "$2") - 1)) & 1))
}

sleep 60 &
ignores $! INT || hw_fail "this script's background jobs do not start with SIGINT ignored"
kill $!

# <case>|<signal ignored at start>|<how the program is started>
while IFS='|' read -r what signal start; do
    hw_log "case: $what"
    hw_cfg_write shouldMuteInput=1 posX=100 posY=100
    $start "$HW_PROGRAM" >>"$HW_OUT/program.log" 2>&1 &
    HW_PID=$!
    hw_log "started program ($what), pid $HW_PID"
    hw_wait_window
    hw_move_window 250 100

    kill -s "$signal" "$HW_PID"
    sleep 1 # a quit request is handled within a turn of the message loop
    kill -0 "$HW_PID" 2>/dev/null || hw_fail "$what: the program ended on SIG$signal"
    first_pid=$HW_PID
    "$HW_PROGRAM" >"$HW_OUT/second.log" 2>&1 &
    HW_PID=$!
    hw_wait_exit 60
    grep -q "already running" "$HW_OUT/second.log" || hw_fail "$what: after SIG$signal, a second start did not find the program running: $(cat "$HW_OUT/second.log")"
    HW_PID=$first_pid
    hw_find_window || hw_fail "$what: no window after SIG$signal"
    hw_log "ok: running with its window after SIG$signal"

    kill -s TERM "$HW_PID"
    hw_wait_exit
    hw_expect_eq "$HW_RC" 0 "$what: exit code after SIGTERM"
    hw_expect_eq "$(hw_cfg_get posX)" 250 "$what: position stored at SIGTERM"
done <<'EOF'
nohup|HUP|nohup
a script's background job|INT|
EOF
