# libqrencode for the visit world's printed QR codes.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ENG_QRENCODE REQUIRED IMPORTED_TARGET libqrencode)
target_link_libraries(eng PRIVATE PkgConfig::ENG_QRENCODE)
