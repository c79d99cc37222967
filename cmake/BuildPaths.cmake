# Where the tests and the benchmarks find the programs and the data of this build, so that none
# of them depends on the folder it is started from. Included after the programs are defined.
set(guide_build_paths_header "${CMAKE_BINARY_DIR}/generated/BuildPaths.h")
file(GENERATE OUTPUT "${guide_build_paths_header}" CONTENT "#pragma once
// Made by the build (cmake/BuildPaths.cmake): the programs and data of this build tree.

namespace build_paths {

inline constexpr const char* kSourceDir = \"${PROJECT_SOURCE_DIR}\";
inline constexpr const char* kDemoDir = \"${PROJECT_SOURCE_DIR}/demo\";
// The demo content packed by the build: local/<platform>/catalog_muzeum.json and its bundles.
inline constexpr const char* kDemoContentDir = \"${CMAKE_BINARY_DIR}/demo-content\";
inline constexpr const char* kMuseumServer = \"$<TARGET_FILE:museum-server>\";
inline constexpr const char* kGuideHost = \"$<TARGET_FILE:guide>\";
inline constexpr const char* kContentPack = \"$<TARGET_FILE:content-pack>\";

}  // namespace build_paths
")
add_library(guide_build_paths INTERFACE)
target_include_directories(guide_build_paths INTERFACE "${CMAKE_BINARY_DIR}/generated")
