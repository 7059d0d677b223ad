# One library per module of src/: dv_<module>, built from src/<module>/**/*.cpp.
# A module with no sources yet is an INTERFACE library, so headers-only modules work.
# Each module names the modules and packages it uses; nothing else is linked in, so a
# unit test of one module builds only what that module stands on.
function(dravolint_module name)
  cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/src/${name}/*.cpp")
  if(sources)
    add_library(dv_${name} STATIC ${sources})
    target_include_directories(dv_${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(dv_${name} PUBLIC ${M_DEPS})
  else()
    add_library(dv_${name} INTERFACE)
    target_include_directories(dv_${name} INTERFACE "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(dv_${name} INTERFACE ${M_DEPS})
  endif()
  set_property(GLOBAL APPEND PROPERTY DRAVOLINT_MODULES dv_${name})
endfunction()

# A GoogleTest program for one module: tests/unit/<module>/*_test.cpp, labelled <module>.
function(dravolint_unit_tests name)
  cmake_parse_arguments(T "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/unit/${name}/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(unit_${name} ${sources})
  target_include_directories(unit_${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests/unit")
  if(DRAVOLINT_UNITY)
    set_target_properties(unit_${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    dravolint_compile_alone(unit_${name})
  endif()
  # The test files themselves with line tables only: a failure's frames still name file and
  # line, and the compiler writes a sixth less. The program's own files keep full debug
  # information.
  target_compile_options(unit_${name} PRIVATE $<$<CONFIG:RelWithDebInfo>:-g1>)
  target_link_libraries(unit_${name} PRIVATE dv_${name} ${T_DEPS} dv_testutil GTest::gtest GTest::gtest_main GTest::gmock)
  set(environment "DRAVOLINT_SOURCE_DIR=${PROJECT_SOURCE_DIR};DRAVOLINT_BUILD_DIR=${PROJECT_BINARY_DIR};DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent")
  # A program whose cases take minutes (DRAVOLINT_UNIT_SHARDS_<module>) runs as that many
  # tests side by side, each a share of its cases (GoogleTest's sharding: every case runs in
  # exactly one share), so ctest -j spreads it over the cores; the shares start first.
  set(shards 1)
  if(DEFINED DRAVOLINT_UNIT_SHARDS_${name})
    set(shards ${DRAVOLINT_UNIT_SHARDS_${name}})
  endif()
  if(shards GREATER 1)
    math(EXPR last "${shards} - 1")
    foreach(index RANGE ${last})
      math(EXPR number "${index} + 1")
      set(test unit_${name}_${number}_of_${shards})
      add_test(NAME ${test} COMMAND unit_${name} --gtest_brief=1)
      set_tests_properties(${test} PROPERTIES LABELS "unit;${name}"
        ENVIRONMENT "${environment};GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}"
        COST 1000)
    endforeach()
  else()
    add_test(NAME unit_${name} COMMAND unit_${name} --gtest_brief=1)
    set_tests_properties(unit_${name} PROPERTIES LABELS "unit;${name}" ENVIRONMENT "${environment}")
  endif()
endfunction()

# The module table: every module of src/ with the modules and packages it may use. Arrows
# run one way: a module names only modules above it in this list. CMake links by this table,
# and a unit test (tests/unit/app/module_deps_test.cpp) reads the same lines to check every
# `#include "X/..."` in src/<module>/ against it, so keep one module to one line.
# A new module: src/<module>/, one line here, tests in tests/unit/<module>/.
macro(dravolint_module_table)
  dravolint_module(text DEPS PkgConfig::RE2 ICU::uc ICU::i18n)
  dravolint_module(json DEPS nlohmann_json::nlohmann_json dv_text)
  dravolint_module(records DEPS dv_json)
  dravolint_module(platform DEPS dv_text opened_on_use_headers Threads::Threads ${CMAKE_DL_LIBS})
  dravolint_module(assets DEPS dv_text PkgConfig::BROTLI)
  dravolint_module(rules DEPS dv_records dv_text dv_platform)
  dravolint_module(library DEPS dv_rules dv_platform)
  dravolint_module(infer DEPS dv_rules dv_platform)
  dravolint_module(audit DEPS dv_rules dv_platform)
  dravolint_module(journal DEPS dv_records dv_text dv_platform SQLite::SQLite3)
  dravolint_module(report DEPS dv_journal dv_records)
  dravolint_module(dedupe DEPS dv_rules dv_platform)
  dravolint_module(layout DEPS dv_rules dv_platform)
  dravolint_module(xref DEPS dv_rules dv_platform)
  dravolint_module(repath DEPS dv_xref dv_journal)
  dravolint_module(ai DEPS dv_rules dv_records dv_text dv_platform dv_layout)
  dravolint_module(crash DEPS dv_records dv_platform dv_text)
  dravolint_module(watch DEPS dv_rules dv_platform dv_crash)
  dravolint_module(app DEPS dv_library dv_infer dv_audit dv_journal dv_report dv_dedupe dv_layout dv_xref dv_repath dv_ai dv_watch dv_crash)
endmacro()
