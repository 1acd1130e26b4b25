# The drawing never competes with the audio on equal terms: the OpenGL render thread and the
# threads the driver starts from it (Mesa's rasteriser workers) run at a lower priority (nice 10),
# while every other thread of the program, the JACK process thread among them, keeps the
# priority it started with.
source "$HW_E2E_LIB"

hw_cfg_write shouldMuteInput=0
hw_start
hw_wait_window
hw_wait_jack >/dev/null
# A tone makes the displays draw, so every thread the driver starts for them exists.
"$HW_JACKIO" run "$HW_CLIENT" sine:997:0.5 3 "$HW_OUT/playing.f32" >"$HW_OUT/player.log" 2>&1 ||
    hw_fail "the player failed: $(cat "$HW_OUT/player.log")"

threads() { # one line per thread: "<nice> <policy> <name>"
    local t
    for t in /proc/"$HW_PID"/task/*; do
        # Fields after the name (which may hold blanks): nice is the 17th, policy the 39th.
        echo "$(sed 's/^.*) //' "$t/stat" | awk '{ print $17, $39 }') $(cat "$t/comm")"
    done
}
threads | sort | uniq -c | tee "$HW_OUT/threads.txt"

render="$(threads | grep -c ' OpenGL Renderer$' || true)"
workers="$(threads | grep -c ' llvmpipe-[0-9]*$' || true)"
[ "$render" -ge 1 ] || hw_fail "no render thread"
hw_log "render thread and threads named after it: $render; rasteriser workers: $workers"
low="$(threads | grep -E ' (OpenGL Renderer|llvmpipe-[0-9]+)$' | awk '$1 < 10' | wc -l)"
hw_expect_eq "$low" 0 "drawing threads below nice 10"
# Everything else at the priority it was started with (Mesa's own shader-cache thread, if it
# runs, lowers itself further and is left out).
others="$(threads | grep -vE ' (OpenGL Renderer|llvmpipe-[0-9]+|.*:disk\$[0-9]+)$' | awk '$1 != 0' | wc -l)"
hw_expect_eq "$others" 0 "other threads not at nice 0"

hw_close_and_wait
