# The chart scanner and its tests under the sanitizers: random and cut pages
# must never make the scanner read outside the page.
tunvale_sanitized_test(test_chartparser_asan browse
  ${PROJECT_SOURCE_DIR}/src/browse/chartparser.cpp
  ${PROJECT_SOURCE_DIR}/src/core/text.cpp
  ${PROJECT_SOURCE_DIR}/src/core/gbktable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_chartparser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_chartparser_fuzz.cpp)

# The whole application with fake back ends, for the browse commands.
target_sources(test_browse PRIVATE ${PROJECT_SOURCE_DIR}/tests/app/apprig.cpp)
target_include_directories(test_browse PRIVATE ${PROJECT_SOURCE_DIR}/tests/app)

# The singer and album window with the real web engine needs a display: a
# binary of its own, run by web-test.sh inside Xvfb against the local site.
# Not in a sanitizer build: the web engine's own code (not Tunvale's) trips
# AddressSanitizer (a new/delete size mismatch inside the engine) as soon as
# a page is shown.
if(NOT TUNVALE_SANITIZE)
add_executable(test_browse_web ${CMAKE_CURRENT_LIST_DIR}/web/test_webwindow.cpp
                               ${CMAKE_CURRENT_LIST_DIR}/browsesite.cpp)
target_include_directories(test_browse_web PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(test_browse_web PRIVATE tunvale_test_support)
add_dependencies(test_browse_web tunvale tunvale-site tunvale_webview)
add_test(NAME browse_web
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/web-test.sh $<TARGET_FILE:test_browse_web>)
set_tests_properties(browse_web PROPERTIES LABELS browse TIMEOUT 300 RESOURCE_LOCK xvfb
                                           SKIP_REGULAR_EXPRESSION "web test skipped:")
endif()
