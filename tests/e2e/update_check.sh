# "Check for latest update..." in the program, against local servers only: the world runs in its
# own network namespace (tests/online/netns.sh) where the program's fixed update server and first
# connectivity site resolve to 127.0.0.1 and a throwaway CA is trusted. The version file names a
# newer version ("1.4.1-beta": each part's leading number counts) whose address carries shell
# syntax; "OK" in the new-version window hands it, as one argument, to a stub of the desktop's
# handler, and no shell runs it.
source "$HW_E2E_LIB"

[ -n "${HW_TEST_TLS_DIR:-}" ] || hw_fail "run inside tests/online/netns.sh"
server_script="$(dirname "$HW_E2E_LIB")/../../tests/online/version_server.py"
files="$(mktemp -d)" stub="$(mktemp -d)"
marker="$stub/injected"
url="https://downloads.zandrel.example/get?v=1.4.1&x=\$(touch\${IFS}$marker)"

printf '{"Linux": {"version": "1.4.1-beta", "notes": "Quieter.", "url": "%s", "size": 1000}}\n' "$url" \
    >"$files/Zandrel-Hushwave.json"
python3 "$server_script" "$HW_TEST_TLS_DIR" "$files" 1 443 >"$HW_OUT/server.out" 2>"$HW_OUT/server.log" &
server=$!
trap 'kill $server 2>/dev/null || true; rm -rf "$files" "$stub"' EXIT
for _ in $(seq 50); do [ -s "$HW_OUT/server.out" ] && break; sleep 0.1; done
[ -s "$HW_OUT/server.out" ] || hw_fail "the local server did not start"

printf '#!/bin/sh\nfor a in "$@"; do printf "%%s\\n" "$a" >>"%s/calls.log"; done\n' "$stub" >"$stub/xdg-open"
chmod +x "$stub/xdg-open"
export PATH="$stub:$PATH"

hw_cfg_write shouldMuteInput=1
hw_start
hw_wait_window
read -r wx wy _ _ < <(hw_geometry)

hw_log "the side menu, then its fourth row"
hw_click 20 15
sleep 1
hw_click 100 $((60 + 3 * 44 + 22))

title="A new version of 'Zandrel-Hushwave' is available"
dialog=""
for _ in $(seq 150); do dialog="$("$HW_WMCTL" find "$title" 2>/dev/null)" && break; sleep 0.1; done
[ -n "$dialog" ] || hw_fail "no window titled \"$title\""
sleep 0.5
hw_screenshot new-version
hw_expect_eq "$(cut -d' ' -f2- "$files/requests.log" | tr '\n' ' ')" "/ /Zandrel-Hushwave.json " \
    "requests: the connectivity site, then the version file"

read -r dx dy _ _ < <("$HW_WMCTL" geometry "$dialog")
hw_log "OK in the new-version window at $dx,$dy"
hw_pointer_to $((dx + 340 + 35)) $((dy + 232 + 14))
xdotool click 1
for _ in $(seq 50); do [ -s "$stub/calls.log" ] && break; sleep 0.1; done
hw_expect_eq "$(cat "$stub/calls.log" 2>/dev/null)" "$url" "the one argument the desktop's handler got"
[ ! -e "$marker" ] || hw_fail "the address ran as a command"
hw_close_and_wait
