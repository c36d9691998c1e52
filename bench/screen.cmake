# The media engine's decode time and latency on a 10 s 1080p30 stream, beside ffmpeg.
add_executable(bench_screen_decode ${CMAKE_CURRENT_LIST_DIR}/screen_decode_bench.cpp)
target_link_libraries(bench_screen_decode PRIVATE app_screen platform_audio)
target_include_directories(bench_screen_decode PRIVATE ${CMAKE_SOURCE_DIR})
