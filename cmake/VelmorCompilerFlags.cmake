# Flags for the project's own code: every first-party target links
# velmor_project_options, third-party code (JUCE) only gets the optimisation.

set(CMAKE_CXX_FLAGS_RELEASE "-O3 -DNDEBUG")
set(CMAKE_C_FLAGS_RELEASE "-O3 -DNDEBUG")
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O3 -g -DNDEBUG")

add_library(velmor_project_options INTERFACE)
target_compile_options(velmor_project_options INTERFACE
    -Wall -Wextra
    -march=${VELMOR_ARCH})

add_library(velmor_arch INTERFACE)
target_compile_options(velmor_arch INTERFACE -march=${VELMOR_ARCH})
