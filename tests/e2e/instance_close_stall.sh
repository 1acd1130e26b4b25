# A start right after a close, while the JACK server holds up the closing instance (here the
# server is stopped with SIGSTOP, as a server that stalls a client's deactivation for tens of
# seconds does): once the closing instance has stored its settings, the new start goes ahead
# instead of waiting for it to end. It says that the closing instance still holds its audio
# device, opens its own when the server goes on, and shows its window where the closing
# instance stored it; the closing instance ends with code 0.
source "$HW_E2E_LIB"

hw_cfg_write posX=100 posY=100 shouldMuteInput=1
hw_start
hw_wait_window
hw_wait_jack >/dev/null
closing_pid=$HW_PID
hw_move_window 300 200

kill -s STOP "$HW_JACKD_PID"
trap 'kill -s CONT "$HW_JACKD_PID" 2>/dev/null || true' EXIT # the world ends its server
hw_log "JACK server stopped; closing pid $closing_pid"
hw_close
sleep 0.05
"$HW_PROGRAM" >"$HW_OUT/next.log" 2>&1 &
HW_PID=$!
hw_log "started the next instance, pid $HW_PID"

said="still holds its audio device"
for _ in $(seq 600); do
    grep -q "$said" "$HW_OUT/next.log" && break
    kill -0 "$HW_PID" 2>/dev/null || break
    sleep 0.1
done
grep -q "$said" "$HW_OUT/next.log" || hw_fail "the next start did not go ahead: $(cat "$HW_OUT/next.log")"
kill -0 "$closing_pid" 2>/dev/null || hw_fail "the closing instance ended while the server was stopped"
hw_log "ok: $(grep "$said" "$HW_OUT/next.log")"
hw_expect_eq "$(hw_cfg_get posX) $(hw_cfg_get posY)" "300 200" "position stored by the closing instance"

kill -s CONT "$HW_JACKD_PID"
hw_log "JACK server goes on"
hw_wait_window
hw_expect_eq "$(hw_geometry | cut -d' ' -f1-2)" "300 200" "the next window's position"
next_pid=$HW_PID
HW_PID=$closing_pid
hw_wait_exit
hw_expect_eq "$HW_RC" 0 "exit code of the closing instance"
HW_PID=$next_pid
for _ in $(seq 100); do [ "$(jack_lsp | grep -c '^Zandrel-Hushwave')" = 4 ] && break; sleep 0.1; done
hw_expect_eq "$(jack_lsp | grep -c '^Zandrel-Hushwave')" 4 "ports of the program's client"
hw_close_and_wait
