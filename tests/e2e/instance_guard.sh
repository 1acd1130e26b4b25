# One instance per settings folder, whatever the environment of each start: a second start on
# the same settings says it is already running, exits with code 0 and opens no window, however
# XDG_RUNTIME_DIR is set and whatever stands in the runtime folders. Calling the running
# window forward writes into no file, even when the lock's name is a hard link to a file of
# the user; a socket name for it that another program took first is said once on standard
# error. Where no lock can be had (a settings folder that cannot be written, a file system
# without record locks, a lock refused between two of its bytes), the program starts at once
# and says so in its window and on standard error. Ctrl+C or SIGTERM ends the wait for an
# instance that is closing, and a wait that runs out says that the instance is closing, not
# that it runs. (Unusable entries under the lock's name: instance_lock_entries.)
source "$HW_E2E_LIB"
source "$(dirname "${BASH_SOURCE[0]}")/settings_helpers.sh"
source "$(dirname "${BASH_SOURCE[0]}")/instance_helpers.sh"

lock="$HW_CFG_DIR/Zandrel-Hushwave.lock"
run="$HOME/run" # a private runtime folder
mkdir -p "$run" "$HW_CFG_DIR"
chmod 700 "$run"

start_with() { # <log name> [VAR=value...]: starts the program with these variables; sets HW_PID
    local log=$1
    shift
    env "$@" "$HW_PROGRAM" >"$HW_OUT/$log.log" 2>&1 &
    HW_PID=$!
    hw_log "started $log ($*), pid $HW_PID"
}

hw_log "a second start on the same settings, whatever the environment"
ro_run="$HOME/run-read-only"
mkdir -p "$ro_run"
chmod 700 "$ro_run"
mount --bind "$ro_run" "$ro_run"
mount -o remount,bind,ro "$ro_run" # a user namespace may change only the mount's own flags
trap 'umount "$ro_run" 2>/dev/null || true' EXIT # before the world removes its home
taken="/var/tmp/Zandrel-Hushwave-$(id -u).lock"
# <case>|<first start's variables>|<second start's variables>|<what stands in the way>
while IFS='|' read -r what first second obstacle; do
    hw_log "case: $what"
    [ -z "$obstacle" ] || mkdir "$obstacle"
    # shellcheck disable=SC2086
    start_with "$what-first" $first
    hw_wait_window
    first_pid=$HW_PID
    # shellcheck disable=SC2086
    start_with "$what-second" $second
    expect_second_start_refused "$what" "$HW_OUT/$what-second.log"
    HW_PID=$first_pid
    hw_close_and_wait
    [ -z "$obstacle" ] || rmdir "$obstacle"
done <<EOF
runtime folder then none|XDG_RUNTIME_DIR=$run||
none then runtime folder||XDG_RUNTIME_DIR=$run|
a folder under the shared lock name|||$taken
read-only runtime folder|XDG_RUNTIME_DIR=$ro_run|XDG_RUNTIME_DIR=$ro_run|
EOF

hw_log "the lock's name is a hard link to a file of the user"
notes="$HOME/notes.txt"
printf 'my notes\n' >"$notes"
cp "$notes" "$HW_OUT/notes-before.txt"
rm -f "$lock" "$run/Zandrel-Hushwave.lock"
ln "$notes" "$lock"
ln "$notes" "$run/Zandrel-Hushwave.lock" # the name a guard in the runtime folder would use
start_with linked-first XDG_RUNTIME_DIR="$run"
hw_wait_window
first_pid=$HW_PID first_wid=$HW_WID
hw_watch_windows
start_with linked-second XDG_RUNTIME_DIR="$run"
hw_wait_exit 60
grep -q "already running" "$HW_OUT/linked-second.log" || hw_fail "the second start did not say so: $(cat "$HW_OUT/linked-second.log")"
for _ in $(seq 50); do grep -q " activate $first_wid " "$HW_OUT/windows.log" && break; sleep 0.1; done
hw_watch_stop
grep -q " activate $first_wid " "$HW_OUT/windows.log" || hw_fail "the running window was not asked to come to the front"
hw_log "ok: the running window was asked to come to the front"
cmp "$notes" "$HW_OUT/notes-before.txt" || hw_fail "the file linked under the lock's name changed: $(od -c "$notes" | head -n3)"
hw_log "ok: the linked file is unchanged"
HW_PID=$first_pid
hw_close_and_wait
rm -f "$lock" "$run/Zandrel-Hushwave.lock"

hw_log "the come-forward socket's name taken by another program first: said once"
rm -rf "$HW_CFG_DIR"
mkdir -p "$HW_CFG_DIR"
: >"$lock"
# The name the holder binds: the product name, the lock file's device and inode in hex.
python3 - "$lock" >"$HW_OUT/squatter.log" <<'PY' &
import os, socket, sys, time
info = os.stat(sys.argv[1])
squatter = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
squatter.bind("\0Zandrel-Hushwave-%x-%x" % (info.st_dev, info.st_ino))
print("bound", flush=True)
time.sleep(600)
PY
squatter_pid=$!
for _ in $(seq 100); do [ -s "$HW_OUT/squatter.log" ] && break; sleep 0.1; done
grep -q bound "$HW_OUT/squatter.log" || hw_fail "the stand-in did not bind the name"
start_with squatted
hw_wait_window
first_pid=$HW_PID
start_with squatted-second
hw_wait_exit 60
grep -q "already running" "$HW_OUT/squatted-second.log" || hw_fail "the second start did not find the first: $(cat "$HW_OUT/squatted-second.log")"
HW_PID=$first_pid
hw_close_and_wait
kill "$squatter_pid"
hw_expect_eq "$(grep -c "cannot be bound" "$HW_OUT/squatted.log")" 1 "lines saying that the come-forward socket's name is taken"
hw_log "ok: $(grep "cannot be bound" "$HW_OUT/squatted.log")"

hw_log "no lock can be had: the program starts and says so, in the window too"
while IFS='|' read -r what setup variables; do
    hw_log "case: $what"
    rm -rf "$HW_CFG_DIR"
    mkdir -p "$HW_CFG_DIR"
    case "$setup" in
        read-only) mount --bind "$HW_CFG_DIR" "$HW_CFG_DIR" && mount -o remount,bind,ro "$HW_CFG_DIR" ;;
    esac
    : >"$HW_OUT/program.log"
    mark_log
    # shellcheck disable=SC2086
    env $variables "$HW_PROGRAM" >>"$HW_OUT/program.log" 2>&1 &
    HW_PID=$!
    hw_wait_window
    # One notice: where the folder cannot be written, the notice that says so covers the lock.
    expect_notice "lock $lock cannot be used" "$what" "no-guard-$what"
    hw_close_and_wait
    [ "$setup" != read-only ] || umount "$HW_CFG_DIR"
    cp "$HW_OUT/program.log" "$HW_OUT/$what.log"
done <<EOF
ENOLCK||LD_PRELOAD=$HW_LOCKFAULT HW_LOCK_FAULT=ENOLCK
EINVAL||LD_PRELOAD=$HW_LOCKFAULT HW_LOCK_FAULT=EINVAL
running byte refused||LD_PRELOAD=$HW_LOCKFAULT HW_LOCK_FAULT=ENOLCK HW_LOCK_FAULT_BYTE=1
read-only settings folder|read-only|
EOF

hw_log "a start while an instance is closing"
# A stand-in for an instance that has begun to close: it holds byte 0 (settings not yet
# stored) and byte 2 (its audio device), not byte 1 (running), of the lock file, and of the
# lock file a guard in /var/tmp would use.
hold_closing() { # starts the stand-in; sets holder_pid
    python3 - "$lock" "$taken" <<'PY' &
import fcntl, os, sys, time
files = [open(path, "a") for path in sys.argv[1:]]
for f in files:
    for byte in (0, 2):
        fcntl.lockf(f, fcntl.LOCK_EX | fcntl.LOCK_NB, 1, byte)
print("holding", flush=True)
time.sleep(600)
PY
    holder_pid=$!
    for _ in $(seq 100); do lslocks -n -o PID | grep -qw "$holder_pid" && return 0; sleep 0.1; done
    hw_fail "the stand-in for a closing instance did not lock"
}
hold_closing
for signal in INT TERM; do
    start_with "closing-$signal" --default-signal=INT # as from a terminal, where Ctrl+C sends SIGINT
    for _ in $(seq 100); do grep -q "is still closing" "$HW_OUT/closing-$signal.log" && break; sleep 0.1; done
    grep -q "is still closing" "$HW_OUT/closing-$signal.log" || hw_fail "no word of the wait: $(cat "$HW_OUT/closing-$signal.log")"
    kill -s "$signal" "$HW_PID"
    hw_wait_exit
    hw_expect_eq "$HW_RC" $((128 + $(kill -l "$signal"))) "exit code after SIG$signal during the wait"
    grep -q "SIG$signal ended its wait for the instance that is closing (process $holder_pid)" "$HW_OUT/closing-$signal.log" \
        || hw_fail "SIG$signal: not said: $(cat "$HW_OUT/closing-$signal.log")"
    hw_log "ok: $(tail -n1 "$HW_OUT/closing-$signal.log")"
done

start_with closing-gives-up
hw_wait_exit 120
hw_expect_eq "$HW_RC" 1 "exit code after waiting for the closing instance in vain"
hw_expect_eq "$(windows)" 0 "windows shown"
if grep -q "already running" "$HW_OUT/closing-gives-up.log"; then hw_fail "a closing instance was called running"; fi
grep -q "the instance that is closing (process $holder_pid) has not stored its settings" "$HW_OUT/closing-gives-up.log" \
    || hw_fail "the end of the wait not said: $(cat "$HW_OUT/closing-gives-up.log")"
hw_log "ok: $(tail -n1 "$HW_OUT/closing-gives-up.log")"
kill "$holder_pid"
