# Started under nohup, the program outlives the terminal that started it: a hang-up (SIGHUP)
# leaves it running, so that a later start still finds it running, and SIGTERM still stores
# the settings and quits. (Without nohup, SIGHUP is a quit request: settings_endings.)
source "$HW_E2E_LIB"

hw_cfg_write shouldMuteInput=1 posX=100 posY=100
nohup "$HW_PROGRAM" >>"$HW_OUT/program.log" 2>&1 &
HW_PID=$!
hw_log "started program under nohup, pid $HW_PID"
hw_wait_window
hw_move_window 250 100

kill -s HUP "$HW_PID"
sleep 1 # a quit request is handled within a turn of the message loop
kill -0 "$HW_PID" 2>/dev/null || hw_fail "the program ended on SIGHUP"
first_pid=$HW_PID
"$HW_PROGRAM" >"$HW_OUT/second.log" 2>&1 &
HW_PID=$!
hw_wait_exit 60
grep -q "already running" "$HW_OUT/second.log" || hw_fail "after SIGHUP, a second start did not find the program running: $(cat "$HW_OUT/second.log")"
HW_PID=$first_pid
hw_find_window || hw_fail "no window after SIGHUP"
hw_log "ok: running with its window after SIGHUP"

kill -s TERM "$HW_PID"
hw_wait_exit
hw_expect_eq "$HW_RC" 0 "exit code after SIGTERM"
hw_expect_eq "$(hw_cfg_get posX)" 250 "position stored at SIGTERM"
