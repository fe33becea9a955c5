# The tests are GoogleTest programs, run by CTest; each program holds one
# kind of test, which is its CTest label: unit, program, terminal, sweep,
# wine or fuzz. The target kv_label_LABEL builds the programs of one label,
# so that a run of one label builds no more (scripts/test -L LABEL).
if(CMAKE_CROSSCOMPILING)
  # A cross build compiles GoogleTest from the sources that Debian's
  # libgtest-dev ships; its test programs are run from the build of this
  # machine (tests/wine).
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest
                   EXCLUDE_FROM_ALL)
  # Tests that open files of the build by their path run under Wine, where
  # the root of this machine is drive Z:.
  set(kv_drive_of_this_machine "Z:")
else()
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
enable_testing()

function(kv_add_tests name label)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE kv_test_support kv_warnings
                        GTest::gtest GTest::gtest_main)
  # The tests start the program, and it the interpreter beside it.
  add_dependencies(${name} kv_inst2)
  if(NOT CMAKE_CROSSCOMPILING)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                         PROPERTIES LABELS ${label})
  endif()
  kv_label_needs(${label} ${name})
endfunction()

# The label's tests run the target.
function(kv_label_needs label target)
  if(NOT TARGET kv_label_${label})
    add_custom_target(kv_label_${label})
  endif()
  add_dependencies(kv_label_${label} ${target})
endfunction()
