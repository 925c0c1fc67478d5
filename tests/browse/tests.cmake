# The chart scanner and its tests again, built with the address and undefined
# behaviour sanitizers: random and cut pages must never make the scanner read
# outside the page. Included from tests/CMakeLists.txt.
set(chartparser_asan_sources
  ${PROJECT_SOURCE_DIR}/src/browse/chartparser.cpp
  ${PROJECT_SOURCE_DIR}/src/core/text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_chartparser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_chartparser_fuzz.cpp)
add_executable(test_chartparser_asan ${chartparser_asan_sources})
target_include_directories(test_chartparser_asan PRIVATE ${PROJECT_SOURCE_DIR}/src)
set(chartparser_sanitize -fsanitize=address,undefined -fno-sanitize-recover=all
                         -fno-omit-frame-pointer)
target_compile_options(test_chartparser_asan PRIVATE ${chartparser_sanitize})
target_link_options(test_chartparser_asan PRIVATE ${chartparser_sanitize})
target_link_libraries(test_chartparser_asan PRIVATE Qt6::Core GTest::gtest GTest::gtest_main)
gtest_discover_tests(test_chartparser_asan TEST_PREFIX "asan." DISCOVERY_TIMEOUT 60
                     PROPERTIES TIMEOUT 300 LABELS browse)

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
