# The result parser and its tests again, built with the address and undefined
# behaviour sanitizers: the random and truncated pages must never make the
# parser read outside the page. Included from tests/CMakeLists.txt.
set(resultparser_asan_sources
  ${PROJECT_SOURCE_DIR}/src/search/resultparser.cpp
  ${PROJECT_SOURCE_DIR}/src/core/text.cpp
  ${PROJECT_SOURCE_DIR}/src/core/textgrid.cpp
  ${PROJECT_SOURCE_DIR}/src/core/textgrid.h
  ${CMAKE_CURRENT_LIST_DIR}/test_resultparser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_resultparser_fuzz.cpp)
add_executable(test_resultparser_asan ${resultparser_asan_sources})
target_include_directories(test_resultparser_asan PRIVATE ${PROJECT_SOURCE_DIR}/src)
set(resultparser_sanitize -fsanitize=address,undefined -fno-sanitize-recover=all
                          -fno-omit-frame-pointer)
target_compile_options(test_resultparser_asan PRIVATE ${resultparser_sanitize})
target_link_options(test_resultparser_asan PRIVATE ${resultparser_sanitize})
# Nothing here needs a Qt application, so GoogleTest's own main serves.
target_link_libraries(test_resultparser_asan PRIVATE Qt6::Core GTest::gtest GTest::gtest_main)
gtest_discover_tests(test_resultparser_asan TEST_PREFIX "asan." DISCOVERY_TIMEOUT 60
                     PROPERTIES TIMEOUT 300 LABELS search)
