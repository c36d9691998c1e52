# Test helpers shared by every module.
#
# kelda_add_gtest(<name> SOURCES <files...> [AREA <libraries...>] [LIBS <targets...>]
#                 [LABELS <labels...>] [TIMEOUT <s>])
# builds one GoogleTest executable and registers each of its tests with CTest. AREA names the
# libraries under test: the test sees their private folders and, for a shared library, links its
# objects (kelda_link_area); LIBS is anything else the test itself calls (a peer, a fixture's
# library). The helpers of tests/support/ are there for every test. Every test process runs
# through tests/isolate.sh, which gives it a fresh KELDA_ROOT (registry, application data,
# temporary and desktop folders) and removes it afterwards.
if(KELDA_BUILD_TESTS)
  enable_testing()
  include(GoogleTest)
endif()

set(KELDA_ISOLATE ${CMAKE_SOURCE_DIR}/tests/isolate.sh CACHE INTERNAL "")
add_custom_target(kelda_threaded_tests)

kelda_library(kelda_test_support INTERFACE FOLDERS ${CMAKE_SOURCE_DIR}/tests/support PUBLIC platform_windef)

function(kelda_add_gtest name)
  if(NOT KELDA_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;AREA;LIBS;LABELS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  kelda_link_area(${name} ${ARG_AREA})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} kelda_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE KELDA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                             KELDA_BINARY_DIR="${CMAKE_BINARY_DIR}")
  add_dependencies(${name} kelda_resources)
  if("threads" IN_LIST ARG_LABELS)
    add_dependencies(kelda_threaded_tests ${name})
  endif()
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR ${KELDA_ISOLATE})
  gtest_discover_tests(${name}
    TEST_PREFIX "${name}."
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${ARG_LABELS}")
endfunction()
