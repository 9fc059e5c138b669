# switching_bench: what switching costs. Per plug-in, the CPU time of a block
# while processing and while fully dry (host bypass; the console's ORIGINAL
# takes the same path); for the channel strip, every block around a circuit
# change and a return from eco against a normal block.
add_executable(switching_bench ${CMAKE_CURRENT_LIST_DIR}/switching_bench.cpp)
target_link_libraries(switching_bench PRIVATE velmor_pre_chain velmor_bus_chain velmor_project_options)
