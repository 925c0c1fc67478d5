# The site tests call the site's page builders directly as well as the binary.
target_link_libraries(test_site PRIVATE tunvale_site_lib)
