# PNG and JPEG codecs for the image module.
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
target_link_libraries(eng PRIVATE PNG::PNG JPEG::JPEG)
