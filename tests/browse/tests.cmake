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
