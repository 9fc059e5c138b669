# strip_memory_probe: resident memory and preparation time of one channel
# strip's eight model runners per additional instance, across host rates and
# block sizes.
add_executable(strip_memory_probe ${CMAKE_CURRENT_LIST_DIR}/strip_memory_probe.cpp)
target_link_libraries(strip_memory_probe PRIVATE velmor_runner velmor_pre_resources velmor_project_options)
