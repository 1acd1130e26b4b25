# A second start while the first runs exits at once with code 0, opens no window, starts no
# second JACK client and changes no file; it says on standard error that the program is
# already running and asks the running window to come to the front (_NET_ACTIVE_WINDOW, which
# a window manager honours). A start while the first instance is closing is no second start:
# it waits until the closing instance has stored its settings and opens its window.
source "$HW_E2E_LIB"

hw_cfg_write posX=100 posY=100 shouldMuteInput=0
hw_start
hw_wait_window
hw_wait_jack >/dev/null
first_pid=$HW_PID first_wid=$HW_WID
sleep 3.5 # past the settings file's 3000 ms save delay, so the first instance is at rest
snapshot() { (cd "$HOME" && find . -type f -print0 | sort -z | xargs -0 -r md5sum; ls -la --time-style=full-iso -R .); }
before="$(snapshot)"

hw_watch_windows
"$HW_PROGRAM" >"$HW_OUT/second.out" 2>"$HW_OUT/second.err" &
HW_PID=$!
second_pid=$HW_PID
hw_wait_exit 60 # at once; generous for a loaded machine
hw_expect_eq "$HW_RC" 0 "exit code of the second start"
hw_expect_eq "$(xdotool search --onlyvisible --name "^$HW_TITLE\$" | wc -l)" 1 "windows shown"
hw_expect_eq "$(jack_lsp | grep -c '^Zandrel-Hushwave')" 4 "ports of program clients"
[ "$(snapshot)" = "$before" ] || hw_fail "the second start changed files under HOME"
hw_log "ok: no file changed"
grep -q "already running" "$HW_OUT/second.err" || hw_fail "the second start did not say so: $(cat "$HW_OUT/second.err")"
hw_log "ok: the second start said: $(grep "already running" "$HW_OUT/second.err")"
for _ in $(seq 50); do grep -q " activate $first_wid " "$HW_OUT/windows.log" && break; sleep 0.1; done
hw_watch_stop
grep -q " activate $first_wid " "$HW_OUT/windows.log" || hw_fail "the running window was not asked to come to the front"
hw_log "ok: the running window $first_wid was asked to come to the front"

HW_PID=$first_pid
kill -0 "$HW_PID" || hw_fail "first instance died (second pid $second_pid)"

# A start right after a close request, while the running instance is still closing.
hw_wait_exit_of() { # <pid>: waits for an instance other than HW_PID to end with code 0
    local deadline=$((SECONDS + 90)) rc
    while kill -0 "$1" 2>/dev/null; do
        [ $SECONDS -lt $deadline ] || hw_fail "pid $1 did not exit"
        sleep 0.05
    done
    wait "$1" && rc=0 || rc=$?
    hw_expect_eq "$rc" 0 "exit code of the closed instance"
}
for delay in 0 0.02 0.05; do
    hw_log "start ${delay}s after closing the running instance"
    hw_close
    sleep "$delay"
    closing_pid=$HW_PID
    hw_start
    hw_wait_exit_of "$closing_pid"
    hw_wait_window 60 # the new instance's: the closing one's window has gone with it
    hw_wait_jack >/dev/null
done
hw_close_and_wait
