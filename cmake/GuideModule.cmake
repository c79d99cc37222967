# Each folder of engine/ and app/ is a module whose sources are all the .cpp files in it, so that a
# new file needs no edit here. Modules of one layer link into one library per layer.
function(guide_collect_sources out_var layer_dir)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${layer_dir}/*.cpp")
    set(${out_var} ${sources} PARENT_SCOPE)
endfunction()

# One test program per folder under tests/<layer>/<module>, named test_<layer>_<module>.
function(guide_add_test_dir dir)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${dir}/*.cpp")
    if(NOT sources)
        return()
    endif()
    file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}/tests" "${dir}")
    string(REPLACE "/" "_" name "test_${rel}")
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE guide_test_support GTest::gtest GTest::gmock GTest::gtest_main guide_warnings)
    set(labels "")
    if(name IN_LIST GUIDE_THREADED_TESTS)
        set(labels LABELS threads)
    endif()
    # Tests start in a folder of the build tree that holds nothing: they find the programs and the
    # data of this build through BuildPaths.h, never through the folder they are started from.
    file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/test-work")
    set(visits ${GUIDE_VISIT_TESTS_${name}})
    if(NOT visits)
        gtest_discover_tests(${name} WORKING_DIRECTORY "${CMAKE_BINARY_DIR}/test-work"
            PROPERTIES ${labels} DISCOVERY_TIMEOUT 60)
        return()
    endif()
    # The program's whole visits (GUIDE_VISIT_TESTS_<program>) are found on their own: they are
    # labelled "visit" instead of "threads", and their cost has ctest start them first. A whole
    # visit under ASan takes minutes on a two-core machine that runs other tests beside it, so
    # they may take longer than the presets' default time-out.
    list(JOIN visits ":" visit_filter)
    gtest_discover_tests(${name} WORKING_DIRECTORY "${CMAKE_BINARY_DIR}/test-work" TEST_FILTER "-${visit_filter}"
        PROPERTIES ${labels} DISCOVERY_TIMEOUT 60)
    gtest_discover_tests(${name} WORKING_DIRECTORY "${CMAKE_BINARY_DIR}/test-work" TEST_FILTER "${visit_filter}"
        PROPERTIES LABELS visit COST 1000 TIMEOUT 900 DISCOVERY_TIMEOUT 60)
endfunction()
