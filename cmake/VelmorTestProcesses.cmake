# GoogleTest binaries whose cases run many to a process.
#
# Most suites register one CTest test per case (gtest_discover_tests), each a
# process of its own. Where starting a process costs more than most of its
# cases take to run, a binary's cases are run in a few processes instead:
# under Wine (a Windows process start costs most of a second) and in the
# AddressSanitizer variants (the loader's relocations of the instrumented
# globals and the leak check at exit cost a quarter of a second per process,
# more than the median case). Every such process writes GoogleTest's report
# of its cases into VELMOR_GTEST_REPORTS, and scripts/test.sh counts the cases
# from those reports, so its totals count every case as for a discovered
# suite. A failing case fails its process's CTest test, whose output names
# the case; to run some cases by hand, give the binary --gtest_filter.

set(VELMOR_GTEST_REPORTS ${PROJECT_BINARY_DIR}/gtest-reports)

#-------------------------------------------------------------------------------
# velmor_add_gtest_processes(<target> NAME <test name> [PROCESSES <n>]
#                            [FILTER <gtest filter>] [WORKING_DIRECTORY <dir>]
#                            [EXTRA_ARGS <args>...] [PROPERTIES <properties>...])
#
# Registers <n> CTest tests (default 1) that together run every case of
# <target> the filter selects, each case in exactly one of them (GoogleTest's
# sharding: the cases are dealt out in turn, so a run of long cases spreads
# over all). One process: the test is named <test name>; more: <test name>/<k>.
# A target with a launcher (CROSSCOMPILING_EMULATOR) runs under it.
function(velmor_add_gtest_processes target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "NAME;PROCESSES;FILTER;WORKING_DIRECTORY" "EXTRA_ARGS;PROPERTIES")
    if(NOT arg_NAME)
        message(FATAL_ERROR "velmor_add_gtest_processes: ${target} needs a NAME")
    endif()
    if(NOT arg_PROCESSES)
        set(arg_PROCESSES 1)
    endif()
    if(arg_WORKING_DIRECTORY)
        set(directory ${arg_WORKING_DIRECTORY})
    else()
        set(directory ${CMAKE_CURRENT_BINARY_DIR})
    endif()
    # A cross build's add_test runs a target through its emulator itself.
    set(program ${target})
    get_target_property(launcher ${target} CROSSCOMPILING_EMULATOR)
    if(launcher AND NOT VELMOR_WINDOWS)
        set(program ${launcher} $<TARGET_FILE:${target}>)
    endif()

    math(EXPR last "${arg_PROCESSES} - 1")
    foreach(index RANGE ${last})
        if(arg_PROCESSES EQUAL 1)
            set(name ${arg_NAME})
        else()
            set(name ${arg_NAME}/${index})
        endif()
        # The report's path relative to the test's folder: a Windows program
        # takes /work/... for a path under its own working folder.
        string(REPLACE "/" "_" reportName "${name}")
        string(REPLACE ":" "_" reportName "${reportName}")
        file(RELATIVE_PATH report ${directory} ${VELMOR_GTEST_REPORTS}/${reportName}.xml)
        set(command ${program} --gtest_brief=1 --gtest_output=xml:${report})
        if(arg_FILTER)
            list(APPEND command --gtest_filter=${arg_FILTER})
        endif()
        add_test(NAME ${name} COMMAND ${command} ${arg_EXTRA_ARGS} WORKING_DIRECTORY ${directory})
        if(arg_PROPERTIES)
            set_tests_properties(${name} PROPERTIES ${arg_PROPERTIES})
        endif()
        if(arg_PROCESSES GREATER 1)
            set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT
                         GTEST_TOTAL_SHARDS=${arg_PROCESSES} GTEST_SHARD_INDEX=${index})
        endif()
    endforeach()
endfunction()
