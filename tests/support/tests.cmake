# The test support's own tests, in an executable of their own so that no other
# test has changed the process's environment before them.
add_executable(test_support ${CMAKE_CURRENT_LIST_DIR}/selftest/test_testdesktop.cpp)
target_link_libraries(test_support PRIVATE tunvale_test_support)
gtest_discover_tests(test_support DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120 LABELS support)
