# The installed program: installed into a DESTDIR and run from there (Xvfb),
# and the install and package checked by the desktop's validators.
add_test(NAME install.run
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/install-test.sh ${CMAKE_BINARY_DIR})
# Both install, and the install makes the demo library once in the build folder.
set_tests_properties(install.run PROPERTIES LABELS "install;e2e" TIMEOUT 400
                                            RESOURCE_LOCK "xvfb;tunvale_install"
                                            SKIP_REGULAR_EXPRESSION "SKIP: ")
add_test(NAME install.lint
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/lint-test.sh ${CMAKE_BINARY_DIR})
set_tests_properties(install.lint PROPERTIES LABELS install TIMEOUT 400
                                             RESOURCE_LOCK tunvale_install)
