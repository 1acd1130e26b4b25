# A second start while the first runs exits at once with code 0, opens no window,
# starts no second JACK client and changes no file.
source "$HW_E2E_LIB"

hw_cfg_write posX=100 posY=100 shouldMuteInput=0
hw_start
hw_wait_window
hw_wait_jack >/dev/null
first_pid=$HW_PID
sleep 3.5 # past the settings file's 3000 ms save delay, so the first instance is at rest
snapshot() { (cd "$HOME" && find . -type f -print0 | sort -z | xargs -0 -r md5sum; ls -la --time-style=full-iso -R .); }
before="$(snapshot)"

hw_start
second_pid=$HW_PID
hw_wait_exit 60 # at once; generous for a loaded machine
hw_expect_eq "$HW_RC" 0 "exit code of the second start"
hw_expect_eq "$(xdotool search --onlyvisible --name "^$HW_TITLE\$" | wc -l)" 1 "windows shown"
hw_expect_eq "$(jack_lsp | grep -c '^Zandrel-Hushwave')" 4 "ports of program clients"
[ "$(snapshot)" = "$before" ] || hw_fail "the second start changed files under HOME"
hw_log "ok: no file changed"

HW_PID=$first_pid
kill -0 "$HW_PID" || hw_fail "first instance died (second pid $second_pid)"
hw_close_and_wait
