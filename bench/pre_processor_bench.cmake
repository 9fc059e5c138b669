# pre_processor_bench: constructing and destroying the channel strip's
# processor (hosts create one per track when a session opens).
add_executable(pre_processor_bench ${CMAKE_CURRENT_LIST_DIR}/pre_processor_bench.cpp)
target_link_libraries(pre_processor_bench PRIVATE velmor_pre_processor benchmark::benchmark velmor_project_options)
