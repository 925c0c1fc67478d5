# The files tests start the whole application with fake back ends as well as
# the real program.
target_sources(test_files PRIVATE ${PROJECT_SOURCE_DIR}/tests/app/apprig.cpp)
target_include_directories(test_files PRIVATE ${PROJECT_SOURCE_DIR}/tests/app)
