# Warnings for the project's own code (JUCE's sources are compiled with -w).
add_library(hw_warnings INTERFACE)
target_compile_options(hw_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor
                       -Wno-missing-field-initializers)
