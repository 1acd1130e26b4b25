# Helpers for the end-to-end tests of presets; source it after "$HW_E2E_LIB".
# Places are editor points of the default 976 x 600 editor (computed from the window's width
# where they depend on it): the toolbar's buttons and combo box in the top 30 rows, a prompt's
# buttons inside its content centred in the window.

folder="$HOME/Documents/Zandrel/Plugin_Presets/Zandrel-Hushwave"
default_uid="{5E3B9A61-2C7D-4F08-9B1E-7A4C2D60F3B5}"

uid_of_path() { # <path>: the uid the program gives a new preset file at that path
    python3 -c 'import hashlib,sys; h=hashlib.md5((sys.argv[1]+"_vokremyx").encode()).hexdigest().upper(); print("{%s-%s-%s-%s-%s}"%(h[:8],h[8:12],h[12:16],h[16:20],h[20:]))' "$1"
}

preset_attr() { # <file> <attribute>: prints the root's attribute
    python3 -c 'import sys,xml.etree.ElementTree as E; print(E.parse(sys.argv[1]).getroot().get(sys.argv[2], ""))' "$1" "$2"
}

preset_attr_count() { # <file>
    python3 -c 'import sys,xml.etree.ElementTree as E; print(len(E.parse(sys.argv[1]).getroot().attrib))' "$1"
}

write_preset() { # <file> <uid> <name> [id=value...]: a preset with every parameter (0.5, on/off
    # ones 0) unless given
    python3 - "$@" <<'PY'
import os, sys
from xml.sax.saxutils import quoteattr
path, uid, name = sys.argv[1:4]
values = dict(in_level="0.5", bypass="0.0", out_level="0.5", mode="0.0", threshold="0.5", auto="0.0",
              depth="0.5", attack="0.5", hold="0.5", decay="0.5", e_sens="0.5", e_type="0.0")
values.update(v.split("=", 1) for v in sys.argv[4:])
attrs = " ".join("%s=%s" % (k, quoteattr(v)) for k, v in [("uid", uid), ("preset_name", name)] + list(values.items()))
os.makedirs(os.path.dirname(path), exist_ok=True)
with open(path, "w") as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?>\n<Zandrel-Hushwave %s/>\n' % attrs)
PY
}

preset_order() { # prints the presets folder's preset files in the program's list order (item
    # ids 2, 3, ...): the folder listing's order, depth first, links to folders skipped but "User"
    python3 - "$folder" <<'PY'
import os, sys
def scan(path, depth):
    for name in os.listdir(path):
        child = os.path.join(path, name)
        if os.path.isdir(child):
            if not os.path.islink(child) or (depth == 0 and name == "User"):
                scan(child, depth + 1)
        elif name.lower().endswith(".hw_preset"):
            print(child)
scan(sys.argv[1], 0)
PY
}

item_of() { # <file>: its item id (the default preset is 1); fails when it is not a preset file
    local n
    n="$(preset_order | grep -nxF -- "$1" | cut -d: -f1)"
    [ -n "$n" ] || hw_fail "$1 is not in the preset list"
    echo $((n + 1))
}

step_to() { # <from item id> <to item id>: clicks previous or next until there
    local i=$1
    while [ "$i" -lt "$2" ]; do toolbar_click next; i=$((i + 1)); done
    while [ "$i" -gt "$2" ]; do toolbar_click previous; i=$((i - 1)); done
}

start_editor() { # [args...]: starts the program and waits for its window; sets w, h, combo_x
    hw_start "$@"
    hw_wait_window
    read -r wx wy w h < <(hw_geometry)
    combo_x=$(((w - 260) / 2))
    sleep 0.5
}

toolbar_click() { # save | save_as | previous | next | delete: clicks that toolbar button
    # The toolbar's layout: the 260-pixel combo box centred between 6-pixel margins; previous
    # (30 wide) and next 4 pixels off it, delete one 26-pixel button right of next; save and
    # save as in a group of 6.5 buttons (169 pixels) centred between the menu button and previous.
    local left=$((combo_x - 34 - 36)) group
    group=$((36 + (left - 169) / 2))
    case "$1" in
        save) hw_click $((group + 13)) 15 ;;
        save_as) hw_click $((group + 65)) 15 ;;
        previous) hw_click $((combo_x - 19)) 15 ;;
        next) hw_click $((combo_x + 279)) 15 ;;
        delete) hw_click $((combo_x + 333)) 15 ;;
        *) hw_fail "no toolbar button $1" ;;
    esac
    sleep 0.7
}

mark_pixels() { # number of pixels in the highlight colour in the combo box's mark place
    hw_screen_point $((combo_x + 19)) 26
    hw_screen_point "$combo_x" 3
    import -window root -crop "20x24+$HW_SX+$HW_SY" -depth 8 txt:- 2>>"$HW_OUT/import.log" \
        | awk -F'[(),]' 'NR > 1 { r = $3 - 106; g = $4 - 178; b = $5 - 242;
                                  if (r * r < 1600 && g * g < 1600 && b * b < 1600) n++ } END { print n + 0 }'
}

choose_from_combo() { # <key>: opens the combo box, moves the highlight with the key, picks the item
    hw_click $((w / 2)) 15
    sleep 0.7
    hw_grab "popup-$1"
    hw_key "$1" Return
    sleep 0.7
}

click_button() { # <content width> <content height> <x> <y> <w> <h>: clicks the centre of a button of a prompt
    local cx=$(((w - $1) / 2)) cy=$(((h - $2) / 2))
    hw_click $((cx + $3 + $5 / 2)) $((cy + $4 + $6 / 2))
}

save_as_typed() { # <name>: in the "Save Preset As" prompt, types the name and clicks "Ok"
    hw_click $(((w - 400) / 2 + 200)) $(((h - 180) / 2 + 83)) # into the name field
    hw_key ctrl+a
    hw_type "$1"
    click_button 400 180 86 146 114 24 # "Ok"
    sleep 1
}

turn_mode_switch() { # clicks the control panel's mode switch: "mode" goes from 0 to 1 or back
    hw_click $((60 + 704 + 49)) $((30 + 169 + 16))
    sleep 0.7
}

wait_message_box() { # <title> [seconds]: waits for a message box of that title; sets HW_BOX
    local deadline=$((SECONDS + ${2:-20}))
    while [ $SECONDS -lt $deadline ]; do
        HW_BOX="$("$HW_WMCTL" find "$1" 2>/dev/null)" && return 0
        sleep 0.2
    done
    hw_fail "no message box titled '$1'"
}

expect_no_message_box() { # <title>: after a moment, no message box of that title is open
    sleep 1
    ! "$HW_WMCTL" find "$1" >/dev/null 2>&1 || hw_fail "a message box titled '$1' is open"
}

expect_same_bytes() { # <copy> <file> <what>: the file is byte for byte the copy
    cmp -s "$1" "$2" || hw_fail "$3: $2 changed"
    hw_log "ok: $3: $2 unchanged"
}
