# The layer check itself: it must pass on the sources and refuse each kind of
# include that breaks the layers.
add_test(NAME core_layers
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/layers-test.sh ${PROJECT_SOURCE_DIR})
set_tests_properties(core_layers PROPERTIES LABELS core TIMEOUT 120)
