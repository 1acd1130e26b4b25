# A minimised window is not drawn: with a tone moving the displays the program draws frames,
# none while a window manager keeps the window iconified, and again once it is restored.
# Frames are counted at the buffer swap (tools/drawcost/SwapCount.cpp, preloaded).
source "$HW_E2E_LIB"

export HW_SWAP_COUNT_FILE="$HW_OUT/swaps"
: >"$HW_SWAP_COUNT_FILE"
hw_cfg_write shouldMuteInput=0
LD_PRELOAD="$HW_SWAPCOUNT" hw_start
hw_wait_window
hw_wait_jack >/dev/null
"$HW_JACKIO" run "$HW_CLIENT" sine:997:0.5 14 "$HW_OUT/playing.f32" >"$HW_OUT/player.log" 2>&1 &
player=$!

frames_in() { # <seconds>: frames drawn in that time
    local before after
    before="$(od -An -t u8 "$HW_SWAP_COUNT_FILE" | tr -d ' ')"
    sleep "$1"
    after="$(od -An -t u8 "$HW_SWAP_COUNT_FILE" | tr -d ' ')"
    echo $((after - before))
}

sleep 2
shown="$(frames_in 2)"
hw_log "shown: $shown frames in 2 s"
[ "$shown" -ge 5 ] || hw_fail "only $shown frames in 2 s while a tone plays"

"$HW_WMCTL" iconify "$HW_WID"
sleep 0.5
minimised="$(frames_in 2)"
hw_log "minimised: $minimised frames in 2 s"
[ "$minimised" -le 1 ] || hw_fail "$minimised frames drawn in 2 s while minimised"

"$HW_WMCTL" restore "$HW_WID"
sleep 0.5
restored="$(frames_in 2)"
hw_log "restored: $restored frames in 2 s"
[ "$restored" -ge 5 ] || hw_fail "only $restored frames in 2 s after the window was restored"

wait "$player" || hw_fail "the player failed: $(cat "$HW_OUT/player.log")"
hw_close_and_wait
