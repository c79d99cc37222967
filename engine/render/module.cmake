# OpenCV's image processing for the camera-frame composer (perspective warps, blur).
include("${PROJECT_SOURCE_DIR}/cmake/FindGuideOpenCV.cmake")
guide_find_opencv(core imgproc)
target_link_libraries(eng PRIVATE guide::opencv_core guide::opencv_imgproc)
# The composer touches every pixel of every camera frame (light, noise): optimised in every build,
# sanitizers still on, so that a visit played by a Debug or ASan build keeps its pace.
set_source_files_properties("${CMAKE_CURRENT_LIST_DIR}/FrameComposer.cpp" PROPERTIES COMPILE_OPTIONS "-O2")
# Cairo and Pango draw the screens (ScreenRenderer), with a font configuration of their own
# (PinnedFonts).
find_package(PkgConfig REQUIRED)
pkg_check_modules(GUIDE_PANGOCAIRO REQUIRED IMPORTED_TARGET cairo pangocairo pangoft2 fontconfig)
target_link_libraries(eng PRIVATE PkgConfig::GUIDE_PANGOCAIRO)
