# The media engine's decode time and latency on a 10 s 1080p30 stream, beside ffmpeg.
add_executable(bench_screen_decode ${CMAKE_CURRENT_LIST_DIR}/screen_decode_bench.cpp)
kelda_link_area(bench_screen_decode app_screen)
target_link_libraries(bench_screen_decode PRIVATE platform_audio kelda_test_support)
