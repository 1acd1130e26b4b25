# Helpers for end-to-end tests of the editor; lib.sh sources this file.
#
# Points are editor points: there is no window manager and the editor fills the main
# window's client area, so a screen point is the window's origin plus the editor point.
# Each helper finds the main window itself (call hw_wait_window first) and fails the test
# (hw_fail) when a point lies outside the window or a tool fails. Helpers that measure set
# variables (HW_PIXEL, HW_RGB, ...) rather than print: call them directly, not in $(...),
# where hw_fail would end only the subshell.
# Colours are "r,g,b" (0..255) or hex: "#rrggbb", "0xrrggbb" or JUCE's "0xaarrggbb".

HW_STATE_PY="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/hw_state.py"
HW_WATCH_PID=""

hw_screen_point() { # <x> <y>: sets HW_SX, HW_SY to the screen point of an editor point inside the window
    local geometry wx wy w h
    hw_find_window || hw_fail "no window titled $HW_TITLE"
    geometry="$("$HW_WMCTL" geometry "$HW_WID")" || hw_fail "no geometry for window $HW_WID"
    read -r wx wy w h <<<"$geometry"
    [ "$1" -ge 0 ] && [ "$2" -ge 0 ] && [ "$1" -lt "$w" ] && [ "$2" -lt "$h" ] \
        || hw_fail "editor point $1,$2 outside the ${w}x$h window"
    HW_SX=$((wx + $1)) HW_SY=$((wy + $2))
}

hw_pointer_to() { # <screen x> <screen y>: moves the pointer there and returns once it is there
    # (xdotool's --sync waits for a motion, which never comes when the pointer is there already)
    local X Y SCREEN WINDOW
    eval "$(xdotool getmouselocation --shell)"
    [ "$X $Y" = "$1 $2" ] || xdotool mousemove --sync "$1" "$2" || hw_fail "xdotool could not move the pointer to $1,$2"
}

hw_move() { # <x> <y>: moves the pointer to an editor point (no button pressed)
    hw_screen_point "$1" "$2"
    hw_pointer_to "$HW_SX" "$HW_SY"
}

hw_click() { # <x> <y> [button]: clicks at an editor point (button 1 = left, 3 = right)
    hw_move "$1" "$2"
    xdotool click "${3:-1}" || hw_fail "xdotool could not click at $1,$2"
}

hw_double_click() { # <x> <y>: double-clicks at an editor point with the left button
    # 80 ms apart: well inside JUCE's 400 ms double-click time, slow enough for a loaded machine.
    hw_move "$1" "$2"
    xdotool click --repeat 2 --delay 80 1 || hw_fail "xdotool could not double-click at $1,$2"
}

hw_drag() { # <x1> <y1> <x2> <y2> [steps]: presses the left button at point 1, moves to point 2, releases
    # The pointer moves in steps (default 10) with a pause each, so that the program sees
    # a drag start and intermediate positions as a hand would give them.
    local steps=${5:-10} i sx1 sy1 sx2 sy2
    hw_screen_point "$3" "$4"
    sx2=$HW_SX sy2=$HW_SY
    hw_screen_point "$1" "$2"
    sx1=$HW_SX sy1=$HW_SY
    hw_pointer_to "$sx1" "$sy1"
    xdotool mousedown 1 || hw_fail "xdotool could not press at $1,$2"
    sleep 0.05
    for ((i = 1; i <= steps; i++)); do
        hw_pointer_to $((sx1 + (sx2 - sx1) * i / steps)) $((sy1 + (sy2 - sy1) * i / steps))
        sleep 0.02
    done
    sleep 0.05
    xdotool mouseup 1 || hw_fail "xdotool could not release at $3,$4"
}

hw_type() { # <text>: types text into the window that has the keyboard focus (click into a field first)
    xdotool type --delay 30 -- "$1" || hw_fail "xdotool could not type '$1'"
}

hw_key() { # <key>...: presses keys by X name into the focused window: Return, Escape, Tab, ctrl+a
    xdotool key --delay 30 -- "$@" || hw_fail "xdotool could not press $*"
}

hw_pixel() { # <x> <y>: sets HW_PIXEL to "r g b" of the window's pixel at an editor point
    local rgb
    hw_screen_point "$1" "$2"
    rgb="$(import -window root -crop "1x1+$HW_SX+$HW_SY" -depth 8 txt:- 2>>"$HW_OUT/import.log" \
        | sed -n 's/^0,0: *(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p')"
    [ -n "$rgb" ] || hw_fail "could not read the pixel at $1,$2"
    HW_PIXEL="$rgb"
}

hw_rgb() { # <colour>: sets HW_RGB to "r g b" of a colour in any of the accepted forms
    local c="$1"
    case "$c" in
        *,*,*) HW_RGB="${c//,/ }"; return 0 ;;
        '#'*) c="${c#\#}" ;;
        0x* | 0X*) c="${c#0[xX]}" ;;
    esac
    [ ${#c} -ne 8 ] || c="${c:2}" # drop JUCE's alpha byte
    [[ "$c" =~ ^[0-9a-fA-F]{6}$ ]] || hw_fail "colour '$1' is not #rrggbb, 0x[aa]rrggbb or r,g,b"
    HW_RGB="$((16#${c:0:2})) $((16#${c:2:2})) $((16#${c:4:2}))"
}

hw_pixel_near() { # <x> <y> <colour> [tolerance]: true when each channel is within tolerance (default 2)
    local r g b er eg eb d tol=${4:-2}
    hw_pixel "$1" "$2"
    read -r r g b <<<"$HW_PIXEL"
    hw_rgb "$3"
    read -r er eg eb <<<"$HW_RGB"
    for d in $((r - er)) $((g - eg)) $((b - eb)); do
        [ "${d#-}" -le "$tol" ] || return 1
    done
}

hw_expect_pixel() { # <x> <y> <colour> <what> [tolerance]: each channel within tolerance (default 2)
    hw_pixel_near "$1" "$2" "$3" "${5:-2}" \
        || hw_fail "$4: pixel $1,$2 is ($HW_PIXEL), expected ($HW_RGB) +-${5:-2}"
    hw_log "ok: $4: pixel $1,$2 is ($HW_PIXEL)"
}

hw_wait_pixel() { # <x> <y> <colour> <what> [seconds] [tolerance]: polls until the pixel is near the
    # colour (a loaded X server may be slow to show a change); fails after the time (default 90 s)
    local deadline=$((SECONDS + ${5:-90}))
    while [ $SECONDS -lt $deadline ]; do
        if hw_pixel_near "$1" "$2" "$3" "${6:-2}"; then hw_log "ok: $4: pixel $1,$2 is ($HW_PIXEL)"; return 0; fi
        sleep 0.3
    done
    hw_fail "$4: pixel $1,$2 is ($HW_PIXEL), expected ($HW_RGB)"
}

hw_grab() { # <name> [x y w h]: saves the window, or a region of it in editor points, as $HW_OUT/<name>.png
    local geometry sx sy w h
    if [ $# -ge 5 ]; then
        hw_screen_point $(($2 + $4 - 1)) $(($3 + $5 - 1)) # the region's last pixel lies inside too
        hw_screen_point "$2" "$3"
        sx=$HW_SX sy=$HW_SY w=$4 h=$5
    else
        hw_find_window || hw_fail "no window titled $HW_TITLE"
        geometry="$("$HW_WMCTL" geometry "$HW_WID")" || hw_fail "no geometry for window $HW_WID"
        read -r sx sy w h <<<"$geometry"
    fi
    import -window root -crop "${w}x$h+$sx+$sy" +repage "$HW_OUT/$1.png" 2>>"$HW_OUT/import.log" \
        || hw_fail "could not save $1.png"
}

hw_state_text() { # [--size WxH] [--ctrl X,Y] [--preset UID] [id=value...]: prints a stored state
    # The "filterState" text of a state with these parameter values (plain values), editor
    # size, control-panel centre (fractions of the main panel) and preset uid; use it as
    #   hw_cfg_write shouldMuteInput=0 "filterState=$(hw_state_text --size 900x640 mode=1)"
    python3 "$HW_STATE_PY" encode "$@" || hw_fail "could not encode the state $*"
}

hw_state_xml() { # prints the XML of the state stored in the settings file
    local text
    text="$(hw_cfg_get filterState)"
    [ -n "$text" ] || hw_fail "no filterState in the settings file"
    python3 "$HW_STATE_PY" xml "$text" || hw_fail "stored filterState does not decode"
}

hw_state_get() { # <name>: prints an attribute of the stored <otherState> (wnd.x, wnd.y, ctrl.x,
    # ctrl.y, preset_uid) or else the stored value of parameter <name>; fails when it has neither
    local text
    text="$(hw_cfg_get filterState)"
    [ -n "$text" ] || hw_fail "no filterState in the settings file"
    python3 "$HW_STATE_PY" get "$text" "$1" || hw_fail "stored state has no '$1'"
}

hw_watch_windows() { # records every change of a top-level window to $HW_OUT/windows.log (start it before hw_start)
    # Lines are "<ms> create|map|unmap|configure|destroy <id> <x> <y> <w> <h>", the geometry
    # being the window's after the event; the watcher listens before this returns.
    "$HW_WMCTL" watch >"$HW_OUT/windows.log" 2>&1 &
    HW_WATCH_PID=$!
    local i
    for i in $(seq 100); do
        [ "$(head -n1 "$HW_OUT/windows.log")" = ready ] && return 0
        sleep 0.05
    done
    hw_fail "the window watcher did not start"
}

hw_watch_stop() { # ends hw_watch_windows
    [ -z "$HW_WATCH_PID" ] || kill "$HW_WATCH_PID" 2>/dev/null || true
    wait "$HW_WATCH_PID" 2>/dev/null || true
    HW_WATCH_PID=""
}

hw_expect_mapped_once() { # after hw_watch_windows: the main window ($HW_WID) is the only window ever
    # mapped, mapped once, already at the place and size it has now; nothing moved it after.
    local now
    now="$("$HW_WMCTL" geometry "$HW_WID")" || hw_fail "no window $HW_WID"
    awk -v wid="$HW_WID" -v now="$now" '
        $2 == "map" { maps++; if ($3 != wid) other = other " " $3; else at = $4 " " $5 " " $6 " " $7 }
        $2 == "configure" && $3 == wid && maps > 0 && $4 " " $5 " " $6 " " $7 != at { moved = moved " " $4 "," $5 "," $6 "x" $7 }
        END {
            if (other != "") { print "other windows mapped:" other; exit 1 }
            if (maps != 1) { print "window " wid " mapped " maps " times"; exit 1 }
            if (at != now) { print "window " wid " mapped at " at ", now at " now; exit 1 }
            if (moved != "") { print "window " wid " moved after its map to" moved; exit 1 }
        }' "$HW_OUT/windows.log" >"$HW_OUT/windows-check.txt" || hw_fail "$(cat "$HW_OUT/windows-check.txt") (windows.log)"
    hw_log "ok: window $HW_WID mapped once, at $now"
}
