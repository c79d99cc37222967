# FFmpeg for video: demuxing (libavformat), decoding and encoding (libavcodec), conversion to and
# from RGB (libswscale).
find_package(PkgConfig REQUIRED)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswscale libavutil)
target_link_libraries(eng PRIVATE PkgConfig::FFMPEG)
