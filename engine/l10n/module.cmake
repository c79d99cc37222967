# ICU for Unicode case mapping and language-aware collation.
find_package(ICU REQUIRED COMPONENTS uc i18n)
target_link_libraries(eng PRIVATE ICU::uc ICU::i18n)
