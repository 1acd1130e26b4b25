#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the unit and
# end-to-end tests, then the unit and OpenGL tests again built with ASan+UBSan,
# then the concurrency stress tests built with TSan, then the processor's blocks
# under RTSan. Runs as the user who runs it: only the installation of missing packages
# asks for root (install-deps.sh); the end-to-end tests need root or unprivileged user
# namespaces (tools/e2e/world.sh). HW_JOBS caps the parallel build and test jobs;
# HW_E2E_JOBS the end-to-end tests run at once (default: HW_JOBS, at most 4).
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
[ "${HW_SKIP_INSTALL:-0}" = 1 ] || bash "$top/tools/install-deps.sh"
jobs="${HW_JOBS:-$(nproc)}"
e2e_jobs="${HW_E2E_JOBS:-$((jobs < 4 ? jobs : 4))}"
export CCACHE_BASEDIR="$top"
# The cache is shared across clones in other folders (debug info may then name another folder).
export CCACHE_NOHASHDIR=1

# One format for the whole tree (.clang-format; generated files are listed in .clang-format-ignore).
(cd "$top" && git ls-files '*.cpp' '*.h' | xargs clang-format-19 --dry-run --Werror)

cmake -S "$top" -B "$top/build/test" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache
cmake --build "$top/build/test" -j "$jobs"
(cd "$top/build/test" && ctest --output-on-failure -j "$jobs" -LE e2e --timeout 600)
# Each end-to-end test runs the real program with its own Xvfb and JACK server: fewer at once
# keeps the dummy JACK servers' clocks from falling behind on a loaded machine. Each runs once:
# a test that fails shows a fault to find.
(cd "$top/build/test" && ctest --output-on-failure -j "$e2e_jobs" -L e2e --timeout 900)

# Sanitizer reports abort the test, so a report fails the run.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cmake -S "$top" -B "$top/build/asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DHW_SANITIZE=address \
      -DHW_BUILD_BENCHMARKS=OFF -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache
cmake --build "$top/build/asan" -j "$jobs"
(cd "$top/build/asan" && ctest --output-on-failure -j "$jobs" -L 'unit|gl' --timeout 900)
# The real program ended while an overlay is open: anything outliving its owner shows here.
(cd "$top/build/asan" && ctest --output-on-failure -R '^e2e[.]quit_with_overlay$' --timeout 900)

# The tests that drive several threads at once (audio, analyser, render and
# message threads). Mesa's rasteriser is not instrumented: its reports are
# suppressed, everything else fails the run.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$top/tests/render/tsan-mesa.supp"
tsan_tests="processor_realtime_test settings_file_test analysis_stress_test render3d_manager_test nanovg_graphics_context_test editor_test displays_gl_test online_update_test"
cmake -S "$top" -B "$top/build/tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHW_SANITIZE=thread \
      -DHW_BUILD_BENCHMARKS=OFF -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache
# shellcheck disable=SC2086
cmake --build "$top/build/tsan" -j "$jobs" --target $tsan_tests
t="$top/build/tsan/tests"
export HW_TEST_OUTPUT_DIR="$top/build/tsan/test-output"
"$t/processor/processor_realtime_test" --gtest_filter='Realtime.ParameterChangesDuringProcessingAreRaceFree'
# The settings store's background thread against the message thread.
"$t/processor/settings_file_test"
"$t/analysis/analysis_stress_test"
sh "$top/tests/support/run-with-xvfb.sh" "$t/render/render3d_manager_test"
sh "$top/tests/support/run-with-xvfb.sh" "$t/render/nanovg_graphics_context_test"
sh "$top/tests/support/run-with-xvfb.sh" "$t/editor/editor_test" --gtest_filter='PluginEditorTest.OpenAndCloseFiftyTimesWhileRendering'
sh "$top/tests/support/run-with-xvfb.sh" "$t/controls/displays_gl_test"
sh "$top/tests/online/netns.sh" sh "$top/tests/support/run-with-xvfb.sh" "$t/online/online_update_test" \
    --gtest_filter='-NoLibcurl*'
echo "TSan stress tests: no report"

# The product processor with every block in a real-time context, under RTSan's runtime
# (no instrumentation, so the objects come from the same cache as build/test): a lock,
# an allocation or a blocking system call on the audio thread ends the run with the
# call's stack (offsets: addr2line -f -C -e <binary> <offset>).
cmake -S "$top" -B "$top/build/rtsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHW_SANITIZE=realtime \
      -DHW_BUILD_BENCHMARKS=OFF -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache
cmake --build "$top/build/rtsan" -j "$jobs" --target processor_rtsan_test
HW_TEST_OUTPUT_DIR="$top/build/rtsan/test-output" "$top/build/rtsan/tests/processor/processor_rtsan_test"
echo "RTSan pass: no report"
