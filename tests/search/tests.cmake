# The result parser and its tests under the sanitizers: the random and
# truncated pages must never make the parser read outside the page.
tunvale_sanitized_test(test_resultparser_asan search
  ${PROJECT_SOURCE_DIR}/src/search/resultparser.cpp
  ${PROJECT_SOURCE_DIR}/src/core/text.cpp
  ${PROJECT_SOURCE_DIR}/src/core/gbktable.cpp
  ${PROJECT_SOURCE_DIR}/src/core/textgrid.cpp
  ${PROJECT_SOURCE_DIR}/src/core/textgrid.h
  ${CMAKE_CURRENT_LIST_DIR}/test_resultparser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_resultparser_fuzz.cpp)
