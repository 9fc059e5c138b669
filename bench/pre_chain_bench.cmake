# pre_chain_bench: one whole channel-strip instance (chain in its block frame),
# stereo 48 kHz in blocks of 512, per circuit and quality; with --memory the
# resident memory one prepared instance adds, with --sound the sound table.
add_executable(pre_chain_bench ${CMAKE_CURRENT_LIST_DIR}/pre_chain_bench.cpp)
target_link_libraries(pre_chain_bench PRIVATE velmor_pre_chain benchmark::benchmark velmor_project_options)
