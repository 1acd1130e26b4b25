# First start with no settings: the JACK client "Zandrel-Hushwave" has two inputs and
# two outputs, the input is muted so a sine comes out as exact zeros, and closing the
# window writes all five settings.
source "$HW_E2E_LIB"

hw_start
hw_wait_window
ports="$(hw_wait_jack | sort | tr '\n' ' ')"
hw_expect_eq "$ports" "Zandrel-Hushwave:in_1 Zandrel-Hushwave:in_2 Zandrel-Hushwave:out_1 Zandrel-Hushwave:out_2 " "JACK ports"

hw_record_expect sine:1000:0.5 2 muted zeros

hw_close_and_wait
for key in posX posY audioSetup shouldMuteInput filterState; do
    hw_cfg_has "$key" || hw_fail "settings file lacks $key"
done
hw_expect_eq "$(hw_cfg_get shouldMuteInput)" 1 "stored input muting"
