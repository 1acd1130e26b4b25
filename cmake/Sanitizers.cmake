# HW_SANITIZE: "" (none), "address" (ASan + UBSan), "thread" (TSan) or "realtime" (RTSan).
# ASan and TSan instrument the whole build, JUCE included, so that reports are complete.
# RTSan needs no instrumentation: its runtime (Debian's libclang-rt-19-dev) intercepts the
# calls that may block, lock or allocate, and reports them in a thread that has entered a
# real-time context. g++ has no -fsanitize=realtime, so the tests enter and leave that
# context by hand (__rtsan_realtime_enter / __rtsan_realtime_exit) around each block.
set(HW_SANITIZE "" CACHE STRING "Sanitizer build: '', 'address', 'thread' or 'realtime'")
if(HW_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(HW_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(HW_SANITIZE STREQUAL "realtime")
  find_file(HW_RTSAN_RUNTIME libclang_rt.rtsan-x86_64.a
            PATHS /usr/lib/llvm-19/lib/clang/19/lib/linux NO_DEFAULT_PATH)
  if(NOT HW_RTSAN_RUNTIME)
    message(FATAL_ERROR "RTSan runtime not found: install the Debian package libclang-rt-19-dev")
  endif()
  # The whole archive, so that every interceptor is linked, exported for the shared libraries.
  add_link_options(-Wl,--whole-archive ${HW_RTSAN_RUNTIME} -Wl,--no-whole-archive -rdynamic -ldl -lrt -lpthread)
elseif(NOT HW_SANITIZE STREQUAL "")
  message(FATAL_ERROR "HW_SANITIZE must be '', 'address', 'thread' or 'realtime'")
endif()
