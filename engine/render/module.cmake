# OpenCV's image processing for the camera-frame composer (perspective warps, blur).
include("${PROJECT_SOURCE_DIR}/cmake/FindGuideOpenCV.cmake")
guide_find_opencv(core imgproc)
target_link_libraries(eng PRIVATE guide::opencv_core guide::opencv_imgproc)
