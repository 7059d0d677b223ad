# Injected (CMAKE_PROJECT_INCLUDE) into the build of an earlier release's dravolint-invoke by
# build_older.sh: a unity build, with the files that clash in a batch compiled alone, as this
# checkout's cmake/unity.cmake lists them. An earlier tree cannot be changed, so the list is
# applied from outside, once its folders have made their targets.
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/unity.cmake")
function(dravolint_older_compile_alone)
  get_property(modules GLOBAL PROPERTY DRAVOLINT_MODULES)
  foreach(target IN LISTS modules)
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      dravolint_compile_alone(${target})
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL dravolint_older_compile_alone)
