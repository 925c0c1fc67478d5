# The site tests call the site's page builders directly as well as the binary.
target_link_libraries(test_site PRIVATE tunvale_site_lib)

# The run command's start of the site (scripts/site-lib.sh) with the real site.
add_test(NAME site.start-script
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/site-start-test.sh $<TARGET_FILE:tunvale-site>)
set_tests_properties(site.start-script PROPERTIES LABELS site TIMEOUT 120)

# The decoders the compressed pages are checked with.
pkg_check_modules(SITE_BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)
pkg_check_modules(SITE_ZLIB REQUIRED IMPORTED_TARGET zlib)
target_link_libraries(test_site PRIVATE PkgConfig::SITE_BROTLIDEC PkgConfig::SITE_ZLIB)
