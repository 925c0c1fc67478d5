# The network fault matrix: every road that loads over the network against
# every kind of broken loopback server, one ctest entry per case so that the
# cases run side by side. Its own label, so the matrix runs alone with -L faults.
add_executable(test_faults ${CMAKE_CURRENT_LIST_DIR}/test_faults.cpp
                           ${CMAKE_CURRENT_LIST_DIR}/uiwatch.cpp
                           ${CMAKE_CURRENT_LIST_DIR}/uiwatch.h)
target_link_libraries(test_faults PRIVATE tunvale_test_support)
gtest_discover_tests(test_faults DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120 LABELS faults)
