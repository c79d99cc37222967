find_package(OpenSSL REQUIRED)
target_link_libraries(eng PUBLIC OpenSSL::Crypto)
