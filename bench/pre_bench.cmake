# pre_bench: the channel strip's stereo colour path per circuit, beside one
# 8-channel neural model of the embedded shape on the same stereo signal.
add_executable(pre_bench
    ${CMAKE_CURRENT_LIST_DIR}/pre_bench.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/a2_documents.cpp)
target_include_directories(pre_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(pre_bench PRIVATE velmor_pre velmor_engine benchmark::benchmark velmor_project_options)
