# The playlist tests check their models with QAbstractItemModelTester and drive
# the windows with QTest's mouse and key events.
find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(test_playlist PRIVATE Qt6::Test)
