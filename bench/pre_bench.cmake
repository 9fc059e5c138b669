# pre_bench: the channel strip's stereo colour path per circuit, beside one
# 8-channel neural model of the embedded shape on the same stereo signal.
add_executable(pre_bench ${CMAKE_CURRENT_LIST_DIR}/pre_bench.cpp)
target_link_libraries(pre_bench PRIVATE velmor_pre velmor_engine_test_hooks benchmark::benchmark velmor_project_options)
