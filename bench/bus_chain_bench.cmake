# bus_chain_bench: one whole mix-bus instance (chain in its block frame),
# stereo 48 kHz in blocks of 512, per quality; with --memory the resident
# memory one prepared instance adds.
add_executable(bus_chain_bench ${CMAKE_CURRENT_LIST_DIR}/bus_chain_bench.cpp)
target_link_libraries(bus_chain_bench PRIVATE velmor_bus_chain benchmark::benchmark velmor_project_options)
