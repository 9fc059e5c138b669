# host_instance_bench: eight instances of each built module (VELMOR PRE and
# VELMOR BUS) in one process through JUCE's VST3 hosting, stereo 48 kHz in
# blocks of 512, NORMAL: the share of one core each instance takes. Links the
# hosting variant of JUCE and none of the plug-ins' code.
add_executable(host_instance_bench ${CMAKE_CURRENT_LIST_DIR}/host_instance_bench.cpp)
target_link_libraries(host_instance_bench PRIVATE velmor_juce_host velmor_project_options)
target_compile_definitions(host_instance_bench PRIVATE
    VELMOR_PRE_VST3_BUNDLE="${VELMOR_PRE_VST3_BUNDLE}" VELMOR_BUS_VST3_BUNDLE="${VELMOR_BUS_VST3_BUNDLE}")
add_dependencies(host_instance_bench VelmorPre_VST3 VelmorBus_VST3)
