# The lyric scanner and its tests under the sanitizers: cut and random pages
# must never make the scanner read outside the page text.
tunvale_sanitized_test(test_lyricscanner_asan lyrics
  ${PROJECT_SOURCE_DIR}/src/lyrics/lyricscanner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_lyricscanner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_lyricscanner_fuzz.cpp)
