# The tests are GoogleTest programs, run by CTest; each program holds one
# kind of test, which is its CTest label: unit, program or terminal.
find_package(GTest REQUIRED)
include(GoogleTest)
enable_testing()

function(kv_add_tests name label)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE kv_test_support kv_warnings
                        GTest::gtest GTest::gtest_main)
  # The tests start the program, and it the interpreter beside it.
  add_dependencies(${name} kv_inst2)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                       PROPERTIES LABELS ${label})
endfunction()
