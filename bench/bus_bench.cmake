# bus_bench: the mix-bus DSP components on stereo audio at 48 kHz.
add_executable(bus_bench ${CMAKE_CURRENT_LIST_DIR}/bus_bench.cpp)
target_link_libraries(bus_bench PRIVATE velmor_bus benchmark::benchmark velmor_project_options)
