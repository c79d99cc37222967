# libqrencode makes the test codes of the QR renderer.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET libqrencode)
target_link_libraries(guide_test_support PUBLIC PkgConfig::QRENCODE)
# The renderer does millions of per-pixel lookups per frame. It is test support, not the code under
# test, so it is optimised and left out of the sanitizers in every build; the code under test is
# still checked on every pixel it reads.
file(GLOB qr_renderer_sources "${CMAKE_CURRENT_LIST_DIR}/qr/*.cpp")
set_source_files_properties(${qr_renderer_sources} PROPERTIES COMPILE_OPTIONS "-O2;-fno-sanitize=all")
# The scan command's tests run the real guide program.
target_compile_definitions(guide_test_support PUBLIC GUIDE_HOST_BIN="$<TARGET_FILE:guide>")
add_dependencies(guide_test_support guide)
