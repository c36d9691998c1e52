# UpdateLayeredWindow of a full-screen ARGB image to a window on X11, beside a bare
# shared-memory put of the same bytes on a connection of its own, in the same run.
add_executable(bench_win_x11 ${CMAKE_CURRENT_LIST_DIR}/win_x11_bench.cpp)
target_include_directories(bench_win_x11 PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(bench_win_x11 PRIVATE platform_win platform_gdi platform_sync X11::X11 X11::Xext)
