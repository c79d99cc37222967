# Tests that start the real museum-server learn its path from here.
target_compile_definitions(guide_test_support PRIVATE MUSEUM_SERVER_BIN="$<TARGET_FILE:museum-server>")
add_dependencies(guide_test_support museum-server)
target_link_libraries(guide_test_support PUBLIC guide_host_core)
