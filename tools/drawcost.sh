#!/usr/bin/env bash
# Drawing cost (not a CI test): the real program under Xvfb on software OpenGL (Mesa's
# llvmpipe, its default number of threads unless LP_NUM_THREADS says otherwise) with audio
# playing through it from a JACK dummy server (asynchronous, not real-time, 48 kHz, 256-frame
# periods), beside a floor program that draws the same content at 30 frames a second with
# trivial shaders (tools/drawcost/DrawFloor.cpp), both in one run. For each signal it prints
# the program's and the floor's CPU (all threads, Mesa's included, in cores), their frames a
# second, the ratio of the two CPU figures, and the server's xruns while the program played.
#
# Phases, each <seconds> long after 3 s of settling, in rounds (each signal's program phase right
# before its floor phase, so that a machine whose load drifts weighs on both alike):
#   idle    silence played through the program (same JACK graph, nothing to draw)
#   tone    a 997 Hz sine of 0.5, through the program, then drawn by the floor
#   speech  speech over pink noise (espeak-ng and sox; left out when missing), likewise
#   noise   white noise of 0.3, likewise
# The summary gives the mean over the rounds, and each round's ratio.
#
# Usage: tools/drawcost.sh [seconds per phase (default 20)] [build dir (default build/test)]
#                          [rounds (default 2)]
# HW_FLOOR_ALIASED=1 draws the floor without antialiasing: a lower floor whose picture is not the
# program's.
# Needs the program, hw-jackio, hw-wmctl, hw-drawfloor and libhw-swapcount.so built in the
# build dir. Logs, screenshots and the summary go to <build dir>/drawcost-out/.
set -euo pipefail

if [ "${1:-}" != --inside ]; then
    top="$(cd "$(dirname "$0")/.." && pwd)"
    seconds="${1:-20}"
    build="$(cd "${2:-$top/build/test}" && pwd)"
    export HW_PROGRAM="$build/Zandrel-Hushwave"
    export HW_JACKIO="$build/tools/jackio/hw-jackio"
    export HW_WMCTL="$build/tools/wmctl/hw-wmctl"
    export HW_FLOOR="$build/tools/drawcost/hw-drawfloor"
    export HW_SWAPCOUNT="$build/tools/drawcost/libhw-swapcount.so"
    export HW_E2E_LIB="$top/tools/e2e/lib.sh"
    export HW_WORLD_NO_JACK=1 # this script starts its own, asynchronous server
    for f in "$HW_PROGRAM" "$HW_JACKIO" "$HW_WMCTL" "$HW_FLOOR" "$HW_SWAPCOUNT"; do
        [ -e "$f" ] || { echo "drawcost: $f is missing; build it first" >&2; exit 2; }
    done
    exec bash "$top/tools/e2e/world.sh" "$build/drawcost-out" "$0" --inside "$seconds" "${3:-2}"
fi

seconds="$2"
rounds="$3"
settle=3
source "$HW_E2E_LIB"
export JACK_DEFAULT_SERVER="hw-drawcost"
export HW_SWAP_COUNT_FILE="$HW_OUT/swaps"
ticks="$(getconf CLK_TCK)"
signals="$HW_OUT/signals"
mkdir -p "$signals"

own=()
stop_own() {
    for pid in "${own[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${own[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap stop_own EXIT

# Signals: mono 32-bit floats at 48 kHz, looped by the players.
python3 - "$signals/noise.f32" <<'EOF'
import random, struct, sys
random.seed(1)
with open(sys.argv[1], "wb") as f:
    f.write(struct.pack("<480000f", *(random.uniform(-0.3, 0.3) for _ in range(480000))))
EOF
declare -A signal_of=([tone]=sine:997:0.5 [noise]="file:$signals/noise.f32")
kinds="tone"
if command -v espeak-ng >/dev/null && command -v sox >/dev/null; then
    espeak-ng -w "$signals/speech.wav" "Please keep the microphone close to your mouth. The fan behind me \
is loud today, and the traffic outside never stops. A good noise reducer keeps my voice clear and \
lets the rest fade away, without clicks or gaps, while I watch the spectrum move." 2>/dev/null
    sox "$signals/speech.wav" -r 48000 -c 1 "$signals/speech48.wav"
    sox -n -r 48000 -c 1 "$signals/pink.wav" synth "$(soxi -D "$signals/speech48.wav")" pinknoise vol 0.08
    sox -m "$signals/speech48.wav" "$signals/pink.wav" -t f32 -e floating-point "$signals/speech.f32" 2>/dev/null
    signal_of[speech]="file:$signals/speech.f32"
    kinds="$kinds speech"
else
    hw_log "espeak-ng or sox missing: no speech phase"
fi
kinds="$kinds noise"

jackd --no-realtime -d dummy -r 48000 -p 256 >"$HW_OUT/jackd.log" 2>&1 &
own+=($!)
jack_wait -w -t 20 >/dev/null 2>&1 || hw_fail "jackd did not start"

cpu_ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"; } # utime + stime of all threads
swaps() { od -An -t u8 "$HW_SWAP_COUNT_FILE" 2>/dev/null | tr -d ' ' || echo 0; }
xruns() { grep -c 'Process error' "$HW_OUT/jackd.log" || true; }
late() { grep -c "client = $HW_CLIENT was not finished" "$HW_OUT/jackd.log" || true; }

# measure <pid> <label>: after the settling time, one line "label cores fps xruns late".
measure() {
    sleep "$settle"
    local c0 s0 x0 l0 t0 c1 s1 x1 l1 t1
    c0="$(cpu_ticks "$1")" s0="$(swaps)" x0="$(xruns)" l0="$(late)" t0="$(date +%s.%N)"
    sleep "$seconds"
    c1="$(cpu_ticks "$1")" s1="$(swaps)" x1="$(xruns)" l1="$(late)" t1="$(date +%s.%N)"
    awk -v l="$2" -v c="$((c1 - c0))" -v s="$((s1 - s0))" -v x="$((x1 - x0))" -v p="$((l1 - l0))" \
        -v t0="$t0" -v t1="$t1" -v hz="$ticks" \
        'BEGIN { d = t1 - t0; printf "%s %.3f %.1f %d %d\n", l, c / hz / d, s / d, x, p }' >>"$HW_OUT/figures.txt"
}

: >"$HW_OUT/figures.txt"
: >"$HW_SWAP_COUNT_FILE"
hw_cfg_write shouldMuteInput=0
LD_PRELOAD="$HW_SWAPCOUNT" hw_start
own+=("$HW_PID")
hw_wait_window
hw_wait_jack >/dev/null

play_through_program() { # <kind> <label>
    local sig="${signal_of[$1]:-silence}" player
    hw_log "program: $1 ($sig)"
    "$HW_JACKIO" run "$HW_CLIENT" "$sig" $((settle + seconds + 2)) "$HW_OUT/recording.f32" \
        >"$HW_OUT/player-$1.log" 2>&1 &
    player=$!
    measure "$HW_PID" "$2"
    hw_screenshot "program-$1"
    wait "$player" || hw_log "the player reported a failure: $(tail -n1 "$HW_OUT/player-$1.log")"
    # The meters fall for a few seconds after the signal: the next phase starts once the program
    # draws no more, so that its frames are not counted as the floor's.
    local before after
    for _ in $(seq 30); do
        before="$(swaps)"
        sleep 0.5
        after="$(swaps)"
        [ "$before" = "$after" ] && break
    done
}

draw_with_floor() { # <kind> <label>
    local floor
    hw_log "floor: $1"
    LD_PRELOAD="$HW_SWAPCOUNT" "$HW_FLOOR" "${signal_of[$1]}" $((settle + seconds + 1)) \
        ${HW_FLOOR_ALIASED:+aliased} >"$HW_OUT/floor-$1.log" 2>&1 &
    floor=$!
    measure "$floor" "$2"
    hw_screenshot "floor-$1"
    wait "$floor" || hw_fail "the floor program failed: $(cat "$HW_OUT/floor-$1.log")"
}

for round in $(seq "$rounds"); do
    play_through_program idle "program-idle $round"
    for kind in $kinds; do
        play_through_program "$kind" "program-$kind $round"
        draw_with_floor "$kind" "floor-$kind $round"
    done
done
rm -f "$HW_OUT/recording.f32"
hw_close_and_wait

# mean <label> <field>: the field's mean over the rounds (2 cores, 3 fps, 4 xruns, 5 late)
mean() { awk -v l="$1" -v f="$2" '$1 == l { s += $(f + 1); n++ } END { printf (f == 2 ? "%.3f" : "%.1f"), n ? s / n : 0 }' "$HW_OUT/figures.txt"; }
ratios() { # <kind>: each round's program / floor
    awk -v k="$1" '$1 == "program-" k { p[$2] = $3 } $1 == "floor-" k { f[$2] = $3 }
        END { for (r = 1; r in p; r++) if (f[r] > 0) printf "%s%.2f", (n++ ? " " : ""), p[r] / f[r] }' "$HW_OUT/figures.txt"
}

{
    echo "drawcost: $rounds rounds of $seconds s a phase; llvmpipe threads: ${LP_NUM_THREADS:-default}; floor ${HW_FLOOR_ALIASED:+not }antialiased; JACK dummy, 48 kHz, 256-frame periods, not real-time"
    printf '%-8s %14s %11s %12s %9s %7s %14s  %s\n' signal "program cores" "program fps" "floor cores" "floor fps" ratio "xruns (late)" "ratio by round"
    printf '%-8s %14s %11s %12s %9s %7s %14s\n' idle "$(mean program-idle 2)" "$(mean program-idle 3)" - - - \
        "$(mean program-idle 4) ($(mean program-idle 5))"
    for kind in $kinds; do
        pc="$(mean "program-$kind" 2)" fc="$(mean "floor-$kind" 2)"
        printf '%-8s %14s %11s %12s %9s %7s %14s  %s\n' "$kind" "$pc" "$(mean "program-$kind" 3)" "$fc" \
            "$(mean "floor-$kind" 3)" "$(awk -v p="$pc" -v f="$fc" 'BEGIN { printf "%.2fx", (f > 0 ? p / f : 0) }')" \
            "$(mean "program-$kind" 4) ($(mean "program-$kind" 5))" "$(ratios "$kind")"
    done
    echo "xruns: cycles the server could not finish, a phase; (late): of them, cycles in which the program was late"
} | tee "$HW_OUT/summary.txt"
