# The tray icon needs a real X display with a tray host: a binary of its own,
# run by tray-test.sh inside Xvfb next to trayer.
add_executable(test_app_tray ${CMAKE_CURRENT_LIST_DIR}/tray/test_tray.cpp
                             ${CMAKE_CURRENT_LIST_DIR}/test_mainwindow_helpers.cpp
                             ${CMAKE_CURRENT_LIST_DIR}/apprig.cpp)
target_link_libraries(test_app_tray PRIVATE tunvale_test_support)
add_test(NAME app_tray
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/tray-test.sh $<TARGET_FILE:test_app_tray>)
set_tests_properties(app_tray PROPERTIES LABELS app TIMEOUT 120 RESOURCE_LOCK xvfb
                                         SKIP_REGULAR_EXPRESSION "tray test skipped:")

# Placement, dragging and window buttons need a real window manager: a binary
# of its own, run by desktop-test.sh inside Xvfb under openbox.
add_executable(test_app_desktop ${CMAKE_CURRENT_LIST_DIR}/desktop/test_desktop.cpp
                                ${CMAKE_CURRENT_LIST_DIR}/desktop/test_places.cpp
                                ${CMAKE_CURRENT_LIST_DIR}/apprig.cpp)
target_link_libraries(test_app_desktop PRIVATE tunvale_test_support)
add_test(NAME app_desktop
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/desktop-test.sh $<TARGET_FILE:test_app_desktop>)
set_tests_properties(app_desktop PROPERTIES LABELS app TIMEOUT 180 RESOURCE_LOCK xvfb
                                            SKIP_REGULAR_EXPRESSION "desktop test skipped:")
# Where windows go at 1024 x 768, and across the tray, with a tray host beside openbox.
add_test(NAME app_desktop_places
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/desktop-test.sh $<TARGET_FILE:test_app_desktop>
                 --gtest_filter=Places.*)
set_tests_properties(app_desktop_places PROPERTIES LABELS app TIMEOUT 120 RESOURCE_LOCK xvfb
                     ENVIRONMENT "TUNVALE_TEST_SCREEN=1024x768x24;TUNVALE_TEST_TRAY=1"
                     SKIP_REGULAR_EXPRESSION "desktop test skipped:")

# The desktop services (MPRIS, notifications) on a session bus of their own.
add_test(NAME app_bus
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/bus-test.sh $<TARGET_FILE:test_app>
                 --gtest_filter=OnTheBus*.*)
set_tests_properties(app_bus PROPERTIES LABELS app TIMEOUT 120
                                        SKIP_REGULAR_EXPRESSION "bus test skipped:")

# One Tunvale per user, on a session bus of its own.
add_test(NAME app_bus_instance
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/bus-test.sh $<TARGET_FILE:test_app>
                 --gtest_filter=StartSignals.OnABus*)
set_tests_properties(app_bus_instance PROPERTIES LABELS app TIMEOUT 120
                                                 ENVIRONMENT TUNVALE_OWN_BUS=1
                                                 SKIP_REGULAR_EXPRESSION "bus test skipped:")

# The three kinds of source with their covers, which need a session bus.
add_test(NAME app_bus_sources
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/bus-test.sh $<TARGET_FILE:test_app>
                 --gtest_filter=ThreeSources.*)
set_tests_properties(app_bus_sources PROPERTIES LABELS app TIMEOUT 120
                                                SKIP_REGULAR_EXPRESSION "bus test skipped:")
