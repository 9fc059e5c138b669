# Draws the whole artwork set with one worker and requires every file to be
# the same bytes as the set the build drew with the most workers the
# generator uses: the pictures may not depend on the number of workers, on
# which pictures a worker drew before, or on the run.
#   cmake -DGENERATOR=<velmor_artwork> -DWORK=<scratch folder> -DDRAWN=<the build's pictures>
#         -DMAX_WORKERS=<workers the build drew them with> -P artwork_determinism.cmake

foreach(variable GENERATOR WORK DRAWN MAX_WORKERS)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "${variable} is not set")
    endif()
endforeach()

file(REMOVE_RECURSE ${WORK})

execute_process(COMMAND ${GENERATOR} --workers 1 ${WORK}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "velmor_artwork --workers 1 failed: ${result}")
endif()
file(GLOB_RECURSE files RELATIVE ${WORK} ${WORK}/*)
list(SORT files)

list(LENGTH files count)
if(count EQUAL 0)
    message(FATAL_ERROR "velmor_artwork drew nothing")
endif()

set(different)
foreach(file IN LISTS files)
    # A picture the build did not draw differs too (files the build folder
    # keeps from an older generator are not looked at).
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/${file} ${DRAWN}/${file}
                    RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        list(APPEND different ${file})
    endif()
endforeach()

if(different)
    list(LENGTH different differentCount)
    message(FATAL_ERROR "${differentCount} of ${count} pictures differ between 1 and ${MAX_WORKERS} workers: ${different}")
endif()

message(STATUS "${count} pictures, byte-identical with 1 and ${MAX_WORKERS} workers")
file(REMOVE_RECURSE ${WORK})
