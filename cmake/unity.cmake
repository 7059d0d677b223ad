# The files a unity build compiles alone, relative to the checkout: the test programs' here,
# and the two of src/ that the earlier releases' programs, built as unity builds for the
# older journals' test (tests/invoke/older_unity.cmake), compile alone. Each defines a private
# name (in an anonymous namespace, or static) that another file of its batch defines too, or
# names GoogleTest's `testing::` from inside namespace dravolint, where the tests' own
# dravolint::testing, seen from another file of the batch, would hide it. A new clash shows
# as a "redefinition" error naming both files: rename the helper, or list one file here.
set(DRAVOLINT_COMPILED_ALONE
  src/ai/suggest.cpp
  src/rules/evaluate.cpp
  tests/unit/ai/tools_test.cpp
  tests/unit/app/history_commands_test.cpp
  tests/unit/app/path_args_test.cpp
  tests/unit/journal/refused_sync_test.cpp
  tests/unit/journal/spelled_paths_test.cpp
  tests/unit/journal/swapped_folder_test.cpp
  tests/unit/journal/undo_order_test.cpp
  tests/unit/json/json_writer_test.cpp
  tests/unit/platform/no_safe_rename_test.cpp
  tests/unit/records/layout_json_test.cpp
  tests/unit/records/ruleset_json_test.cpp
  tests/unit/records/settings_test.cpp
  tests/unit/rules/compile_test.cpp
  tests/unit/rules/evaluate_test.cpp
  tests/unit/watch/throttle_test.cpp
  tests/unit/watch/watched_folders_test.cpp
  tests/unit/xref/host_limits_test.cpp
)

# dravolint_compile_alone(TARGET): marks the target's listed sources, in the folder that
# made the target (source properties belong to a folder).
function(dravolint_compile_alone target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(folder ${target} SOURCE_DIR)
  foreach(source IN LISTS sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${folder}" NORMALIZE OUTPUT_VARIABLE absolute)
    file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${absolute}")
    if(relative IN_LIST DRAVOLINT_COMPILED_ALONE)
      set_source_files_properties("${absolute}" DIRECTORY "${folder}" PROPERTIES
        SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()
