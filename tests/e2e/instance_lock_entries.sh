# Whatever lies under the single-instance lock's name, the guard holds while the settings folder
# can be written: an entry that cannot be used (a folder, a FIFO, a link to /dev/null or to a
# file of the user, a file the user may not open: its own without permissions, or another
# user's, as root's after a start with sudo -E) is kept aside as "Zandrel-Hushwave.lock.bad",
# itself and unchanged (a link's target is never opened or changed), a fresh lock file is used,
# and a second start finds the first running. An unusable entry that a running instance holds
# (another user's) is left alone, and the start ends saying so.
# The program runs without capabilities (setpriv), so that permissions bind it as they bind a
# user, also where the test runs as root or as root of a user namespace.
source "$HW_E2E_LIB"
source "$(dirname "${BASH_SOURCE[0]}")/instance_helpers.sh"

lock="$HW_CFG_DIR/Zandrel-Hushwave.lock"
kept="$lock.bad"
notes="$HOME/notes.txt"

start_plain() { # <log name>: starts the program without capabilities; sets HW_PID
    setpriv --inh-caps=-all --bounding-set=-all "$HW_PROGRAM" >"$HW_OUT/$1.log" 2>&1 &
    HW_PID=$!
    hw_log "started $1 without capabilities, pid $HW_PID"
}

printf 'my notes\n' >"$notes"
chmod 640 "$notes"
cp "$notes" "$HW_OUT/notes-before.txt"

# <case, also the logs' name>|<how the entry is made>|<what must hold of the entry kept aside>
while IFS='|' read -r what make check; do
    hw_log "case: $what"
    rm -rf "$HW_CFG_DIR"
    mkdir -p "$HW_CFG_DIR"
    if ! eval "$make" 2>>"$HW_OUT/setup.log"; then
        hw_log "skipped: this user cannot make $what"
        continue
    fi
    inode="$(stat -c %i "$lock")"
    start_plain "$what-first"
    hw_wait_window
    first_pid=$HW_PID
    [ -f "$lock" ] && [ ! -L "$lock" ] || hw_fail "$what: no regular lock file ($(ls -la "$HW_CFG_DIR"))"
    hw_expect_eq "$(stat -c %i "$kept")" "$inode" "$what: inode of the entry kept aside"
    eval "$check" || hw_fail "$what: the entry kept aside changed: $(ls -la "$HW_CFG_DIR" "$notes")"
    grep -q "kept as $kept" "$HW_OUT/$what-first.log" || hw_fail "$what: not said: $(cat "$HW_OUT/$what-first.log")"

    start_plain "$what-second"
    expect_second_start_refused "$what" "$HW_OUT/$what-second.log"
    HW_PID=$first_pid
    hw_close_and_wait
done <<'EOF'
folder|mkdir "$lock" && echo kept >"$lock/inside"|[ -d "$kept" ] && [ "$(cat "$kept/inside")" = kept ]
FIFO|mkfifo "$lock"|[ -p "$kept" ]
link to dev-null|ln -s /dev/null "$lock"|[ "$(readlink "$kept")" = /dev/null ] && [ -c /dev/null ]
link to a file of the user|ln -s "$notes" "$lock"|[ "$(readlink "$kept")" = "$notes" ] && cmp -s "$notes" "$HW_OUT/notes-before.txt" && [ "$(stat -c %a "$notes")" = 640 ]
own file without permissions|: >"$lock" && chmod 000 "$lock"|[ -f "$kept" ] && [ "$(stat -c %a "$kept")" = 0 ]
file of another user|: >"$lock" && chmod 600 "$lock" && chown 65534:65534 "$lock"|[ -f "$kept" ] && [ "$(stat -c %u "$kept")" = 65534 ]
EOF

hw_log "an entry that another user's running instance holds is left alone"
rm -rf "$HW_CFG_DIR"
mkdir -p "$HW_CFG_DIR"
# A stand-in for that instance: it opened and locked the file (bytes 0 to 2) before the file
# became one this user may not open.
python3 - "$lock" >"$HW_OUT/holder.log" <<'PY' &
import fcntl, os, sys, time
f = open(sys.argv[1], "a")
for byte in (0, 1, 2):
    fcntl.lockf(f, fcntl.LOCK_EX | fcntl.LOCK_NB, 1, byte)
os.chmod(sys.argv[1], 0)
print("holding", flush=True)
time.sleep(600)
PY
holder_pid=$!
for _ in $(seq 100); do [ -s "$HW_OUT/holder.log" ] && break; sleep 0.1; done
grep -q holding "$HW_OUT/holder.log" || hw_fail "the stand-in did not lock"
inode="$(stat -c %i "$lock")"
start_plain held
hw_wait_exit 30
hw_expect_eq "$HW_RC" 1 "exit code of a start beside another user's instance"
hw_expect_eq "$(windows)" 0 "windows shown"
grep -q "already running on these settings as another user (process $holder_pid)" "$HW_OUT/held.log" \
    || hw_fail "not said: $(cat "$HW_OUT/held.log")"
hw_expect_eq "$(stat -c %i "$lock")" "$inode" "inode of the held lock file"
[ ! -e "$kept" ] || hw_fail "the held lock file was set aside"
hw_log "ok: $(grep "already running" "$HW_OUT/held.log")"
kill "$holder_pid"
