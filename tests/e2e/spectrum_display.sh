# With the input unmuted and a 1 kHz sine of 0.25 playing, a screenshot taken while it plays
# shows the output curve's colour at the x of 1 kHz, the curve peaks there, and the plot's
# margin shows the background colour.
source "$HW_E2E_LIB"

# The editor's layout: a 30 px toolbar and a 30 px status bar; in the spectrum panel a 24 px
# strip of dB labels on the left and 20 px of frequency labels below; the plot is the
# spectrum display less 3 px on every side. 20 Hz .. 20 kHz on a logarithmic axis.
plot_geometry() { # sets PX PY PW PH (screen pixels) from the window's geometry
    local wx wy ww wh
    read -r wx wy ww wh <<<"$(hw_geometry)"
    PX=$((wx + 24 + 3)); PY=$((wy + 30 + 3))
    PW=$((ww - 24 - 6)); PH=$((wh - 30 - 30 - 20 - 6))
}

x_of() { # <Hz>: the screen x of a frequency
    awk -v f="$1" -v x="$PX" -v w="$PW" 'BEGIN { printf "%d", x + w * log(f / 20) / log(1000) + 0.5 }'
}

pixel() { # <png> <x> <y>: "r g b"
    convert "$1" -crop "1x1+$2+$3" +repage -depth 8 txt:- | sed -n '2s/^[^(]*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p'
}

# The highest pixel of the plot in the output colour (0xffffcc02, allowing for antialiasing):
# prints its "x y" in plot pixels (leftmost on a tie), "-1 -1" when there is none. The legend
# "Output" in the top right corner has the same colour and is left out.
curve_peak() { # <png>
    convert "$1" -crop "${PW}x${PH}+${PX}+${PY}" +repage -depth 8 ppm:- | python3 -c '
import sys
data = sys.stdin.buffer.read()
fields = data.split(maxsplit=4)
width, height, pixels = int(fields[1]), int(fields[2]), fields[4]
best = (-1, -1)
for y in range(height):
    row = pixels[3 * width * y : 3 * width * (y + 1)]
    for x in range(width):
        r, g, b = row[3 * x], row[3 * x + 1], row[3 * x + 2]
        legend = y < 52 and x > width - 120  # "Output", top right, in the same colour
        if r >= 225 and 180 <= g <= 225 and b <= 60 and not legend:
            best = (x, y)
            break
    if best[0] >= 0:
        break
print(*best)'
}

# The control panel floats over the top of the plot by default: keep it at the bottom, below
# the tone's peak.
hw_cfg_write shouldMuteInput=0 "filterState=$(hw_state_text --ctrl 0.5,1)"
hw_start
hw_wait_window
hw_wait_jack >/dev/null
plot_geometry
hw_log "plot at $PX,$PY size ${PW}x$PH"

"$HW_JACKIO" run "$HW_CLIENT" sine:1000:0.25 8 "$HW_OUT/playing.f32" >"$HW_OUT/player.log" 2>&1 &
player=$!
sleep 4
hw_screenshot playing
shot="$HW_OUT/playing.png"

read -r peak_x peak_y <<<"$(curve_peak "$shot")"
x1k="$(x_of 1000)"
hw_log "output curve peaks at plot column $peak_x row $peak_y; x(1 kHz) = $((x1k - PX))"
[ "$peak_x" -ge 0 ] || hw_fail "no output curve in the plot"
[ $((PX + peak_x - x1k)) -le 3 ] && [ $((x1k - PX - peak_x)) -le 3 ] ||
    hw_fail "the output curve peaks at x $((PX + peak_x)), not at x(1 kHz) = $x1k"
# -12 dBFS sits 24/108 of the way down; the analyser's window and averaging lose a little.
[ "$peak_y" -lt $((PH * 30 / 108)) ] || hw_fail "the peak at row $peak_y is too low for a sine of 0.25"
hw_expect_eq "$(pixel "$shot" $((PX - 2)) $((PY - 2)))" "14 22 33" "background colour in the plot's margin"

wait "$player" || hw_fail "the player failed: $(cat "$HW_OUT/player.log")"
hw_close_and_wait
