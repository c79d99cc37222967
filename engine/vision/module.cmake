# Planar image targets found and followed with OpenCV: features, the shared index, homographies,
# planar poses and optical flow. Only the module's .cpp files include OpenCV.
include("${PROJECT_SOURCE_DIR}/cmake/FindGuideOpenCV.cmake")
guide_find_opencv(core imgproc features2d flann calib3d video)
target_link_libraries(eng PRIVATE guide::opencv_core guide::opencv_imgproc guide::opencv_features2d
    guide::opencv_flann guide::opencv_calib3d guide::opencv_video)
