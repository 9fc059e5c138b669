# pre_editor_bench: the channel-strip editor's paint time per timer frame at
# each size (median and worst of 300 frames) with the meters moving.
add_executable(pre_editor_bench ${CMAKE_CURRENT_LIST_DIR}/pre_editor_bench.cpp)
target_link_libraries(pre_editor_bench PRIVATE velmor_pre_editor velmor_juce velmor_project_options)
