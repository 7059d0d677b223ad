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
  target_link_libraries(unit_${name} PRIVATE dv_${name} ${T_DEPS} dv_testutil GTest::gtest GTest::gtest_main GTest::gmock)
  add_test(NAME unit_${name} COMMAND unit_${name} --gtest_brief=1)
  set_tests_properties(unit_${name} PROPERTIES LABELS "unit;${name}"
    ENVIRONMENT "DRAVOLINT_SOURCE_DIR=${PROJECT_SOURCE_DIR};DRAVOLINT_BUILD_DIR=${PROJECT_BINARY_DIR};DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent")
endfunction()
