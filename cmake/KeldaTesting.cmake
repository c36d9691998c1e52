# Test helpers shared by every module.
#
# kelda_add_gtest(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>] [TIMEOUT <s>])
# builds one GoogleTest executable and registers each of its tests with CTest. Every test
# process runs through tests/isolate.sh, which gives it a fresh KELDA_ROOT (registry,
# application data, temporary and desktop folders) and removes it afterwards.
if(KELDA_BUILD_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

set(KELDA_ISOLATE ${CMAKE_SOURCE_DIR}/tests/isolate.sh CACHE INTERNAL "")

function(kelda_add_gtest name)
  if(NOT KELDA_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE KELDA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                             KELDA_BINARY_DIR="${CMAKE_BINARY_DIR}")
  add_dependencies(${name} kelda_resources)
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR ${KELDA_ISOLATE})
  set(properties TIMEOUT ${ARG_TIMEOUT})
  if(ARG_LABELS)
    list(APPEND properties LABELS "${ARG_LABELS}")
  endif()
  if(KELDA_TSAN)
    list(APPEND properties ENVIRONMENT "TSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/tsan.supp halt_on_error=1")
  endif()
  gtest_discover_tests(${name}
    TEST_PREFIX "${name}."
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${properties})
endfunction()
