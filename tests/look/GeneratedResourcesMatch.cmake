# Script mode: runs the resource generator into a fresh folder and checks that
# the committed files in SOURCE_RESOURCES, written by an earlier run, are
# byte-identical to it: the output is reproducible and up to date.
# Inputs: RESGEN (the generator), SOURCE_RESOURCES, WORK (a scratch folder).
file(REMOVE_RECURSE "${WORK}")

foreach(run a)
  execute_process(COMMAND "${RESGEN}" "${WORK}/${run}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "generator run ${run} failed: ${result}")
  endif()
endforeach()

file(GLOB_RECURSE generated RELATIVE "${WORK}/a" "${WORK}/a/*")
list(LENGTH generated count)
if(count LESS 30)
  message(FATAL_ERROR "generator wrote only ${count} files")
endif()

set(failures "")
foreach(name IN LISTS generated)
  foreach(other "${SOURCE_RESOURCES}/${name}")
    execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK}/a/${name}" "${other}"
                    RESULT_VARIABLE differs)
    if(NOT differs EQUAL 0)
      list(APPEND failures "${other}")
    endif()
  endforeach()
endforeach()

file(REMOVE_RECURSE "${WORK}")
if(failures)
  message(FATAL_ERROR "differs from a fresh generator run (regenerate with the target hw_resources_regenerate):\n${failures}")
endif()
