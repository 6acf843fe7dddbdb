# One static library per source folder: every .cpp below the folder belongs to it.
function(qvk_layer name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# The line the test main prints when a run passed but skipped; CTest counts such
# a test as skipped and anything else by its exit code.
set(QVK_SKIP_MARKER "qvk-test: skipped, see above")

# One test executable per test folder; test names start with the folder's name.
# LABELS marks every test of the executable (e.g. chromium).
# UNITY compiles the folder's sources a few at a time as one unit (its
# helpers must then have names of their own across the folder): the test
# framework's templates and the headers are then compiled once per unit, not
# once per file, a good part of the sanitized build's time.
# PCH reuses the precompiled gtest.h of tests/CMakeLists.txt, for folders compiled
# with its flags (GCC warns and parses the header instead where they differ);
# OWN_PCH precompiles one for the folder alone, worth it for a larger folder
# compiled with flags of its own.
function(qvk_test_folder folder)
  cmake_parse_arguments(ARG "PCH;OWN_PCH;UNITY" "" "DEPS;LABELS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT sources)
    return()
  endif()
  set(target test_${folder})
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} test_main GTest::gtest GTest::gmock)
  # CTest starts the executable once per test. Position-independent, it carries the
  # sanitizers' metadata as relocations applied at every start, a good part of a
  # short test's CPU time; at a fixed address there are none.
  target_link_options(${target} PRIVATE -no-pie)
  if(ARG_UNITY AND QVK_UNITY_TESTS)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 6)
  endif()
  if(ARG_PCH AND TARGET test_pch)
    target_precompile_headers(${target} REUSE_FROM test_pch)
  elseif(ARG_OWN_PCH AND QVK_PCH)
    target_precompile_headers(${target} PRIVATE <gtest/gtest.h>)
  endif()
  set(props PROPERTIES SKIP_REGULAR_EXPRESSION "${QVK_SKIP_MARKER}")
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
    # Each such test starts a browser of its own (own profile, own port), so they
    # may run side by side; each takes one "chromium" slot, and the resource spec
    # file scripts/test passes to CTest says how many run at once.
    if("chromium" IN_LIST ARG_LABELS)
      # A high cost puts them first on a run without earlier timings, so the
      # short tests fill the other jobs beside them instead of leaving the
      # browser tests to run two at a time at the end.
      list(APPEND props RESOURCE_GROUPS "chromium:1" COST 1000)
    endif()
  endif()
  gtest_discover_tests(${target} TEST_PREFIX "${folder}." DISCOVERY_TIMEOUT 60 ${props})
endfunction()
