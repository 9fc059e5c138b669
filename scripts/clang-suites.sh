# The portable subset that is built and run with clang as well as g++: the
# model engine, the model runner, the channel strip's DSP components, and
# their test suites (paths inside the build folder). Sourced by build.sh and
# test.sh.
VELMOR_CLANG_SUITES=(
    tests/engine/engine_tests
    tests/engine/engine_allocation_tests
    tests/runner/runner_tests
    tests/runner/runner_allocation_tests
    tests/pre/pre_tests
    tests/pre/pre_allocation_tests
)
