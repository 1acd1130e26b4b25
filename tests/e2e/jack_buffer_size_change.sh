# Raising the JACK buffer size from 256 to 1024 while the program runs: the device then
# calls back with 1024 samples, which reach the processor in pieces of at most the size it
# was prepared for; the output stays one continuous sine.
source "$HW_E2E_LIB"

hw_cfg_write shouldMuteInput=0
hw_start
hw_wait_window
hw_wait_jack >/dev/null
( sleep 1.5; jack_bufsize 1024 >"$HW_OUT/jack_bufsize.log" 2>&1 ) &
changer=$!
hw_play_record sine:440:0.5 4 bufsize
wait "$changer" || hw_fail "jack_bufsize failed"
hw_expect_eq "$(jack_bufsize | grep -o '[0-9]*' | head -n1)" 1024 "JACK buffer size after the change"
hw_expect_audio bufsize sine:440:0.5 0.25 # the change lands at 1.5 s
kill -0 "$HW_PID" || hw_fail "program died"
hw_close_and_wait
