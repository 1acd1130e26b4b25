# The way from a muted first start to live audio, with real clicks: the red input-muted
# indicator in the toolbar opens "Audio setup" with "Mute audio input" ticked; unticking it
# lets the played sine through and hides the indicator; the side menu opens the same panel,
# whose combo boxes work inside the overlay; "Quit" stores the settings; closing the window
# while "Audio setup" is open ends cleanly.
source "$HW_E2E_LIB"

BAR="23 33 43"       # toolbar and status bar
RED="255 0 0"        # input-muted indicator at rest
HEADER="39 104 153"  # side-menu header
DIMMED="11 16 21"    # the toolbar under the side panel's black at alpha 0.5
SETUP_BG="#0E1621"   # "Audio setup" background, not dimmed: only inside the overlay's box
SETUP_WIDTH=500


expect_pixel() { # <x> <y> <"r g b"> <what>
    hw_expect_pixel "$1" "$2" "${3// /,}" "$4"
}

wait_pixel() { # <x> <y> <"r g b"> <what> [seconds]
    hw_wait_pixel "$1" "$2" "${3// /,}" "$4" "${5:-90}"
}

setup_rows() { # [width]: prints the first and last row of "Audio setup" (or of another overlay's content
    # of that width, centred) in editor points: its background, not dimmed; nothing when none is shown
    # The content's left edge is one unbroken run of at least 150 rows; pictures in the editor
    # have the colour too, in short runs only.
    hw_screen_point $(((WIDTH - ${1:-$SETUP_WIDTH}) / 2 + 5)) 0
    import -window root -crop "1x$HEIGHT+$HW_SX+$HW_SY" -depth 8 txt:- 2>>"$HW_OUT/import.log" \
        | awk -F'[ ,:]+' -v c="$SETUP_BG" '
            $0 ~ c { if (start == "" || $2 != last + 1) start = $2; last = $2
                     if (last - start > bestLast - bestStart) { bestStart = start; bestLast = last } }
            END { if (bestLast - bestStart + 1 >= 150) print bestStart, bestLast }'
}

setup_top() { # prints the top row of "Audio setup", or nothing
    local rows; rows="$(setup_rows)"; echo "${rows%% *}"
}

wait_setup() { # <what>: waits for "Audio setup"; sets SX, SY (its top-left corner) and SH (its height)
    local deadline=$((SECONDS + 90)) rows
    while [ $SECONDS -lt $deadline ]; do
        rows="$(setup_rows)"
        if [ -n "$rows" ]; then
            SX=$(((WIDTH - SETUP_WIDTH) / 2)) SY=${rows%% *} SH=$((${rows##* } - ${rows%% *} + 1))
            hw_log "ok: $1: \"Audio setup\" at $SX,$SY, ${SETUP_WIDTH}x$SH"
            return 0
        fi
        sleep 0.3
    done
    hw_fail "$1: no \"Audio setup\" shown"
}

wait_setup_height() { # <height> <equal|other> <what>: waits until the panel is (or is no longer) that high
    local deadline=$((SECONDS + 90))
    while [ $SECONDS -lt $deadline ]; do
        wait_setup "$3" >/dev/null
        if { [ "$2" = equal ] && [ "$SH" = "$1" ]; } || { [ "$2" = other ] && [ "$SH" != "$1" ]; }; then
            hw_log "ok: $3: panel height $SH"
            return 0
        fi
        sleep 0.3
    done
    hw_fail "$3: panel height $SH ($2 $1 expected)"
}

wait_no_setup() { # <what>
    local deadline=$((SECONDS + 90))
    while [ $SECONDS -lt $deadline ]; do
        [ -n "$(setup_top)" ] || { hw_log "ok: $1"; return 0; }
        sleep 0.3
    done
    hw_fail "$1: \"Audio setup\" still shown"
}

tick_brightness() { # mean brightness (0..1) of the "Mute audio input" tick box
    # The toggle lies at (175, 12) in the panel; JUCE's tick box at (4, 3) in it, 17.6 pixels wide.
    hw_screen_point $((SX + 180)) $((SY + 16))
    import -window root -crop "16x16+$HW_SX+$HW_SY" -format '%[fx:mean]' info: 2>>"$HW_OUT/import.log"
}

#== First start: muted, the indicator in the toolbar =========================================
hw_start
hw_wait_window
hw_wait_jack >/dev/null
read -r _ _ WIDTH HEIGHT < <(hw_geometry)
# The toolbar's layout: the combo box centred in the area inside 6-pixel margins; Next, Delete
# and their gaps after it; the indicator centred in the rest (837 in a 976-pixel editor).
combo=$((6 + (WIDTH - 12 - 260) / 2))
rest=$((combo + 264 + 30 + 26 + 26 + 26))
IX=$((rest + (WIDTH - 6 - rest - 26) / 2))
hw_log "editor ${WIDTH}x$HEIGHT, indicator expected at $IX..$((IX + 25)), 2..27"
[ "$WIDTH" -ne 976 ] || hw_expect_eq "$IX" 837 "indicator x in a 976-pixel editor"

hw_move 500 300
wait_pixel $((IX + 13)) 2 "$RED" "indicator top row"
expect_pixel "$IX" 15 "$RED" "indicator left column"
expect_pixel $((IX + 25)) 15 "$RED" "indicator right column"
expect_pixel $((IX + 13)) 27 "$RED" "indicator bottom row"
expect_pixel $((IX - 1)) 15 "$BAR" "left of the indicator"
expect_pixel $((IX + 26)) 15 "$BAR" "right of the indicator"
expect_pixel $((IX + 13)) 1 "$BAR" "above the indicator"
expect_pixel $((IX + 13)) 28 "$BAR" "below the indicator"
hw_grab editor
hw_record_expect sine:997:0.5 1 muted zeros

#== The indicator opens "Audio setup"; unticking the mute lets the sine through ==============
hw_click $((IX + 13)) 15
wait_setup "after a click on the indicator"
hw_move 500 $((SY - 40))
sleep 1
hw_grab audio_setup
ticked="$(tick_brightness)"

# Record across the click: once the input is unmuted the output is the sine, continuous from
# its first sample on (the analysis skips the leading silence, not a gap).
hw_play_record sine:997:0.5 12 unmuting >"$HW_OUT/unmuting.txt" &
recorder=$!
sleep 1
hw_click $((SX + 175 + 60)) $((SY + 24))
wait "$recorder" || hw_fail "recording across the unmute failed"
hw_expect_audio unmuting sine:997:0.5 0.25
hw_record_expect sine:997:0.5 1 unmuted sine:997:0.5 0.25

unticked="$(tick_brightness)"
hw_log "tick box brightness: ticked $ticked, unticked $unticked"
awk -v a="$ticked" -v b="$unticked" 'BEGIN { exit !(a > b + 0.05) }' \
    || hw_fail "\"Mute audio input\" was not ticked at first ($ticked against $unticked unticked)"

# A click outside the box closes it; the indicator is gone.
hw_click 20 $((HEIGHT - 100))
wait_no_setup "a click outside closes \"Audio setup\""
wait_pixel $((IX + 13)) 15 "$BAR" "indicator hidden after unmuting"
hw_grab editor_unmuted

#== The side menu opens the same panel, showing the present state ============================
hw_click 21 15
wait_pixel 245 45 "$HEADER" "side menu header"
wait_pixel 295 15 "$DIMMED" "toolbar dimmed behind the side menu"
hw_grab side_menu
hw_click 100 $((60 + 22)) # "Audio/MIDI Settings...", the first row
wait_setup "from the side menu"
sleep 1
now="$(tick_brightness)"
awk -v a="$now" -v b="$unticked" 'BEGIN { d = a - b; exit !(d < 0.02 && d > -0.02) }' \
    || hw_fail "\"Mute audio input\" is not shown unticked in a new panel ($now against $unticked)"
hw_grab audio_setup_from_menu

# A device restart from the panel: unticking and ticking the output pair reopens the JACK
# device (it offers no other buffer size); the sine goes on through the new connections.
hw_click $((SX + 188)) $((SY + 164))
sleep 2
hw_grab outputs_unticked
hw_click $((SX + 188)) $((SY + 164))
sleep 2
hw_record_expect sine:997:0.5 1 after_restart sine:997:0.5 0.25

# The device-type combo box opens its menu over the overlay and takes a choice: ALSA has other
# rows than JACK, so the panel, and the overlay's box, change their height.
jack_height=$SH
hw_click $((SX + 325)) $((SY + 36 + 15 + 12))
sleep 2
hw_grab device_type_menu
hw_click $((SX + 325)) $((SY + 36 + 15 + 24 + 12)) # first item: ALSA
wait_setup_height "$jack_height" other "after choosing ALSA"
hw_grab audio_setup_alsa
hw_click $((SX + 325)) $((SY + 36 + 15 + 12))
sleep 2
hw_click $((SX + 325)) $((SY + 36 + 15 + 24 + 12 + 22)) # second item: JACK
wait_setup_height "$jack_height" equal "after choosing JACK again"

#== "About..." shows the about box ===========================================================
hw_click 20 $((HEIGHT - 100))
wait_no_setup "closed before the about box"
hw_click 21 15
wait_pixel 245 45 "$HEADER" "side menu header before the about box"
hw_click 100 $((60 + 4 * 44 + 22)) # "About...", the fifth row
deadline=$((SECONDS + 90))
while [ -z "$(setup_rows 400)" ] && [ $SECONDS -lt $deadline ]; do sleep 0.3; done
rows="$(setup_rows 400)"
[ -n "$rows" ] || hw_fail "no about box"
hw_expect_eq "$((${rows##* } - ${rows%% *} + 1))" 380 "about box height"
sleep 1
hw_grab about_box
hw_key Escape
deadline=$((SECONDS + 90))
while [ -n "$(setup_rows 400)" ] && [ $SECONDS -lt $deadline ]; do sleep 0.3; done
[ -z "$(setup_rows 400)" ] || hw_fail "Escape did not close the about box"

#== "Quit" from the side menu stores the settings ============================================
hw_click 21 15
wait_pixel 245 45 "$HEADER" "side menu header before quitting"
hw_click 100 $((60 + 5 * 44 + 22)) # "Quit", the sixth row
hw_wait_exit
hw_expect_eq "$HW_RC" 0 "exit code after Quit"
hw_expect_eq "$(hw_cfg_get shouldMuteInput)" 0 "stored input muting"
hw_cfg_has audioSetup || hw_fail "no audioSetup stored"
grep -q 'deviceType="JACK"' "$HW_CFG" || hw_fail "stored device type is not JACK"

#== Closing the window while "Audio setup" is open ===========================================
hw_start
hw_wait_window
hw_wait_jack >/dev/null
wait_pixel $((IX + 13)) 15 "$BAR" "no indicator once the input is unmuted"
hw_click 21 15
wait_pixel 245 45 "$HEADER" "side menu header"
hw_click 100 $((60 + 22))
wait_setup "from the side menu, second run"
hw_close_and_wait
hw_expect_eq "$(hw_cfg_get shouldMuteInput)" 0 "stored input muting after closing with the panel open"
if grep -E 'ERROR: AddressSanitizer|runtime error:|LeakSanitizer' "$HW_OUT/program.log"; then
    hw_fail "sanitizer report in program.log"
fi
