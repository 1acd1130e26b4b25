# hw_add_component(<name> SOURCES ... [DEPENDS ...]): one source folder (processor/: two)
# as one object library. The folders' objects are gathered into the static library
# `hushwave_core`; a test may also link just the components it exercises.
set_property(GLOBAL PROPERTY HW_COMPONENTS "")

function(hw_add_component name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  if(ARG_SOURCES)
    add_library(${name} OBJECT ${ARG_SOURCES})
    target_link_libraries(${name} PUBLIC juce_lib ${ARG_DEPENDS} PRIVATE hw_warnings)
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    set_property(GLOBAL APPEND PROPERTY HW_COMPONENTS ${name})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE juce_lib ${ARG_DEPENDS})
    target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}")
  endif()
endfunction()
