# Helpers for the end-to-end tests of the single-instance guard; source it after "$HW_E2E_LIB".

windows() { # the number of the program's windows shown
    xdotool search --onlyvisible --name "^$HW_TITLE\$" | wc -l
}

expect_second_start_refused() { # <what> <log>: the start in HW_PID ends with code 0, says in its
    # log that the program is already running, and the window shown stays the only one
    hw_wait_exit 60 # at once; generous for a loaded machine
    hw_expect_eq "$HW_RC" 0 "$1: exit code of the second start"
    grep -q "already running" "$2" || hw_fail "$1: the second start did not say so: $(cat "$2")"
    hw_expect_eq "$(windows)" 1 "$1: windows shown"
}
