# The lyric scanner and its tests again, built with the address and undefined
# behaviour sanitizers: cut and random pages must never make the scanner read
# outside the page text. Included from tests/CMakeLists.txt.
add_executable(test_lyricscanner_asan
  ${PROJECT_SOURCE_DIR}/src/lyrics/lyricscanner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_lyricscanner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_lyricscanner_fuzz.cpp)
target_include_directories(test_lyricscanner_asan PRIVATE ${PROJECT_SOURCE_DIR}/src)
set(lyricscanner_sanitize -fsanitize=address,undefined -fno-sanitize-recover=all
                          -fno-omit-frame-pointer)
target_compile_options(test_lyricscanner_asan PRIVATE ${lyricscanner_sanitize})
target_link_options(test_lyricscanner_asan PRIVATE ${lyricscanner_sanitize})
# Nothing here needs a Qt application, so GoogleTest's own main serves.
target_link_libraries(test_lyricscanner_asan PRIVATE Qt6::Core GTest::gtest GTest::gtest_main)
gtest_discover_tests(test_lyricscanner_asan TEST_PREFIX "asan." DISCOVERY_TIMEOUT 60
                     PROPERTIES TIMEOUT 300 LABELS lyrics)
