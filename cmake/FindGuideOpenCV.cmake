# OpenCV as installed by the Debian packages has no CMake config here: find its headers and the
# libraries of the modules asked for, one imported target each (guide::opencv_<module>), with the
# headers as system headers so that their warnings stay out of ours. Module folders that use
# OpenCV include this file and call guide_find_opencv(core imgproc ...); asking twice is fine.
include_guard(GLOBAL)

find_path(GUIDE_OPENCV_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4 REQUIRED)

function(guide_find_opencv)
    foreach(module IN LISTS ARGN)
        if(TARGET guide::opencv_${module})
            continue()
        endif()
        find_library(GUIDE_OPENCV_${module}_LIBRARY opencv_${module} REQUIRED)
        add_library(guide::opencv_${module} INTERFACE IMPORTED GLOBAL)
        set_target_properties(guide::opencv_${module} PROPERTIES
            INTERFACE_INCLUDE_DIRECTORIES "${GUIDE_OPENCV_INCLUDE_DIR}"
            INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${GUIDE_OPENCV_INCLUDE_DIR}"
            INTERFACE_LINK_LIBRARIES "${GUIDE_OPENCV_${module}_LIBRARY}")
    endforeach()
endfunction()
