# The lyric scanner and its tests under the sanitizers: cut and random pages
# must never make the scanner read outside the page text.
tunvale_sanitized_test(test_lyricscanner_asan lyrics
  ${PROJECT_SOURCE_DIR}/src/lyrics/lyricscanner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_lyricscanner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_lyricscanner_fuzz.cpp)

# The desktop lyric's window needs a real window manager: a binary of its own,
# run by desktoplyric-test.sh inside Xvfb under openbox, once on a common
# screen and once on a small one, where a place kept on a larger screen must
# come back onto it.
add_executable(test_lyrics_desktop ${CMAKE_CURRENT_LIST_DIR}/desktop/test_desktoplyric_x.cpp)
target_link_libraries(test_lyrics_desktop PRIVATE tunvale_test_support)
add_test(NAME lyrics_desktop
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/desktoplyric-test.sh 1366x768
                 $<TARGET_FILE:test_lyrics_desktop> --gtest_filter=-*SmallerScreen*)
add_test(NAME lyrics_desktop_small
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/desktoplyric-test.sh 800x600
                 $<TARGET_FILE:test_lyrics_desktop> --gtest_filter=*SmallerScreen*)
set_tests_properties(lyrics_desktop lyrics_desktop_small PROPERTIES
                     LABELS lyrics TIMEOUT 180 RESOURCE_LOCK xvfb
                     SKIP_REGULAR_EXPRESSION "desktop test skipped:")
