# Settings files and a stored state nested far deeper than JUCE's XML reader can recurse:
# the program starts with defaults for what it refuses, shows its window, says so in its
# log, exits cleanly, keeps a refused settings file (or a copy of the file holding a refused
# state) as "<name>.bad", and starts normally the next time.
source "$HW_E2E_LIB"

HW_PLUGIN_CFG="$HW_CFG_DIR/Zandrel-Hushwave_plugin.cfg"
levels=100000 # 20000 levels still parsed; 100000 ran the reader out of stack

# deep_file <path> <kind>: writes a damaged file of 100000 nested elements; kind is
# "value" (a settings file whose value holds them) or "state" (an application settings
# file whose "filterState" blob holds them, the file itself being shallow).
deep_file() {
    python3 - "$1" "$2" "$levels" "$HW_STATE_PY" <<'PY'
import os, struct, sys
path, kind, levels, helper = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
sys.path.insert(0, os.path.dirname(helper))
from hw_state import MAGIC, to_text
deep = "<a>" * levels + "</a>" * levels
if kind == "value":
    values = '  <VALUE name="audioSetup">%s</VALUE>\n' % deep
else:
    xml = ('<?xml version="1.0" encoding="UTF-8"?> <state><params/>%s</state>' % deep).encode()
    blob = struct.pack("<II", MAGIC, len(xml)) + xml + b"\0"  # as copyXmlToBinary writes it
    values = ('  <VALUE name="posX" val="123"/>\n  <VALUE name="posY" val="77"/>\n'
              '  <VALUE name="filterState" val="%s"/>\n' % to_text(blob))
os.makedirs(os.path.dirname(path), exist_ok=True)
with open(path, "w") as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n%s</PROPERTIES>\n' % values)
PY
}

log_lines() { cat "$HW_OUT/program.log" 2>/dev/null | grep -c "$1" || true; }

start_and_close() { # <what>
    hw_start
    hw_wait_window
    hw_close_and_wait
    hw_log "ok: $1 started, showed its window and closed"
}

# Each damaged settings file is set aside whole, and a fresh one is written in its place.
for file in "$HW_CFG" "$HW_PLUGIN_CFG"; do
    name="$(basename "$file")"
    hw_log "deep settings file $name"
    rm -rf "$HW_CFG_DIR"
    deep_file "$file" value
    cp "$file" "$HW_OUT/deep-$name"
    before="$(log_lines "kept as $file.bad")"
    start_and_close "with a deep $name"
    cmp -s "$file.bad" "$HW_OUT/deep-$name" || hw_fail "deep $name not kept as $name.bad"
    [ -f "$file" ] || hw_fail "no new $name beside the .bad one"
    [ "$(log_lines "kept as $file.bad")" -gt "$before" ] || hw_fail "the log does not mention $name.bad"

    hw_log "the next start is normal"
    mv "$file.bad" "$HW_OUT/deep-$name.moved"
    lines="$(wc -l <"$HW_OUT/program.log")"
    start_and_close "the next start after a deep $name"
    [ ! -e "$file.bad" ] || hw_fail "the settings written after the set-aside were set aside again"
    hw_cfg_has filterState || hw_fail "no stored state after the next start"
    tail -n +"$((lines + 1))" "$HW_OUT/program.log" | grep -q "too large or nested too deeply" &&
        hw_fail "the next start still refused something"
done

# A deep stored state is no state; the settings file beside it is read as before, and a copy
# of it is kept as "<name>.bad" before the state stored next replaces the deep one.
hw_log "deep stored state"
rm -rf "$HW_CFG_DIR"
deep_file "$HW_CFG" state
cp "$HW_CFG" "$HW_OUT/deep-state.cfg"
before="$(log_lines "stored plug-in state is too large or nested too deeply")"
hw_start
hw_wait_window
read -r x y _ < <(hw_geometry)
hw_expect_eq "$x $y" "123 77" "position read beside the deep state"
hw_close_and_wait
cmp -s "$HW_CFG.bad" "$HW_OUT/deep-state.cfg" || hw_fail "the file with the deep state was not copied to .bad"
rm "$HW_CFG.bad"
[ "$(log_lines "stored plug-in state is too large or nested too deeply")" -gt "$before" ] ||
    hw_fail "the log does not mention the refused state"
hw_expect_eq "$(hw_cfg_get shouldMuteInput)" 1 "input muted, as at first start"
state="$(hw_cfg_get filterState)"
[ "${#state}" -lt 10000 ] || hw_fail "the deep state was written back (${#state} characters)"

hw_log "the next start is normal"
lines="$(wc -l <"$HW_OUT/program.log")"
start_and_close "the next start after a deep state"
hw_expect_eq "$(hw_cfg_get filterState)" "$state" "stored state after the next start"
[ ! -e "$HW_CFG.bad" ] || hw_fail "the next start copied the settings file again"
tail -n +"$((lines + 1))" "$HW_OUT/program.log" | grep -q "too large or nested too deeply" &&
    hw_fail "the next start still refused something"
hw_log "ok"
