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
# A test's own sources do little work: the libraries under test keep the build type's
# optimisation, while the test files, most of the build's compile time under the sanitizers,
# compile without it and with line tables only (enough for the sanitizers' stack traces).
set(KELDA_TEST_COMPILE_OPTIONS -O0 -g1 CACHE STRING "Compile options of the tests' own sources")
# The undefined-behaviour checks cost a test file a third of its compile time; they watch the
# code under test, which keeps them, while the address checks stay on the tests' own code too.
set(kelda_test_options ${KELDA_TEST_COMPILE_OPTIONS})
if(KELDA_SANITIZE)
  list(APPEND kelda_test_options -fno-sanitize=undefined)
endif()
add_custom_target(kelda_threaded_tests)

# The GoogleTest and GoogleMock headers, and the standard headers most tests use, cost every
# test file seconds of parsing: they are compiled once, into one precompiled header that every
# test shares (the donor below has the tests' own options, so the header is valid for all of
# them).
option(KELDA_TEST_PCH "Share one precompiled GoogleTest header between the tests" ON)
if(KELDA_BUILD_TESTS AND KELDA_TEST_PCH)
  file(WRITE ${CMAKE_BINARY_DIR}/kelda_test_pch.cpp "int main() { return 0; }\n")
  add_executable(kelda_test_pch ${CMAKE_BINARY_DIR}/kelda_test_pch.cpp)
  target_compile_options(kelda_test_pch PRIVATE ${kelda_test_options})
  target_link_libraries(kelda_test_pch PRIVATE GTest::gtest GTest::gmock)
  target_precompile_headers(kelda_test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h>
    <algorithm> <atomic> <chrono> <condition_variable> <filesystem> <fstream> <future> <mutex>
    <optional> <thread>)
endif()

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
  # The folders of the test's own sources, spelled from the tree ("pontisvc/tests/TestClient.h").
  set(own_root ${KELDA_INCLUDE_DIR}/tests/${name})
  file(REMOVE_RECURSE ${own_root})
  set(own_dirs)
  foreach(source IN LISTS ARG_SOURCES)
    get_filename_component(source ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    get_filename_component(dir ${source} DIRECTORY)
    list(APPEND own_dirs ${dir})
  endforeach()
  list(REMOVE_DUPLICATES own_dirs)
  list(SORT own_dirs)
  set(outer_dirs)
  foreach(dir IN LISTS own_dirs)
    # A folder inside another of the test's folders is seen through the outer one's link.
    set(inside FALSE)
    foreach(outer IN LISTS outer_dirs)
      string(FIND "${dir}/" "${outer}/" at)
      if(at EQUAL 0)
        set(inside TRUE)
      endif()
    endforeach()
    if(NOT inside)
      list(APPEND outer_dirs ${dir})
    endif()
  endforeach()
  foreach(dir IN LISTS outer_dirs)
    file(RELATIVE_PATH spelled ${CMAKE_SOURCE_DIR} ${dir})
    get_filename_component(parent ${own_root}/${spelled} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${dir} ${own_root}/${spelled} SYMBOLIC)
  endforeach()
  target_include_directories(${name} PRIVATE ${own_root})
  target_compile_options(${name} PRIVATE ${kelda_test_options})
  if(TARGET kelda_test_pch)
    target_precompile_headers(${name} REUSE_FROM kelda_test_pch)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} kelda_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE KELDA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                             KELDA_BINARY_DIR="${CMAKE_BINARY_DIR}")
  add_dependencies(${name} kelda_resources)
  if("threads" IN_LIST ARG_LABELS)
    add_dependencies(kelda_threaded_tests ${name})
  endif()
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR ${KELDA_ISOLATE})
  set(properties TIMEOUT ${ARG_TIMEOUT})
  if(ARG_LABELS)
    list(APPEND properties LABELS "${ARG_LABELS}")
  endif()
  if(KELDA_TSAN)
    list(APPEND properties ENVIRONMENT "TSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/tsan.supp:halt_on_error=1:second_deadlock_stack=1")
  endif()
  gtest_discover_tests(${name}
    TEST_PREFIX "${name}."
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${properties})
endfunction()
