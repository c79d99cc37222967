# SHA-256 of bundles (OpenSSL's libcrypto).
find_package(OpenSSL REQUIRED)
target_link_libraries(eng PRIVATE OpenSSL::Crypto)
