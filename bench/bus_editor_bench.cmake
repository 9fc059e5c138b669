# bus_editor_bench: the mix-bus editor's paint time per timer frame at each
# size (median and worst of 300 frames) with the meters and scoreboard moving.
add_executable(bus_editor_bench ${CMAKE_CURRENT_LIST_DIR}/bus_editor_bench.cpp)
target_link_libraries(bus_editor_bench PRIVATE velmor_bus_editor velmor_juce velmor_project_options)
