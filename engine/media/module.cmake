# FFmpeg for video and audio: demuxing and muxing (libavformat), decoding and encoding
# (libavcodec), conversion to and from RGB (libswscale) and between sample formats (libswresample).
find_package(PkgConfig REQUIRED)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswscale libswresample libavutil)
target_link_libraries(eng PRIVATE PkgConfig::FFMPEG)
