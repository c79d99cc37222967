# The QR decoder library (zxing-cpp).
find_package(ZXing REQUIRED)
target_link_libraries(eng PRIVATE ZXing::ZXing)
