# Draws the whole artwork set twice, once with one worker and once with the
# most workers the generator uses, and requires every file to be the same
# bytes: the pictures may not depend on the number of workers, on which
# pictures a worker drew before, or on the run.
#   cmake -DGENERATOR=<velmor_artwork> -DWORK=<scratch folder> -DMAX_WORKERS=<n> -P artwork_determinism.cmake

foreach(variable GENERATOR WORK MAX_WORKERS)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "${variable} is not set")
    endif()
endforeach()

file(REMOVE_RECURSE ${WORK})

foreach(workers 1 ${MAX_WORKERS})
    execute_process(COMMAND ${GENERATOR} --workers ${workers} ${WORK}/workers${workers}
                    RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "velmor_artwork --workers ${workers} failed: ${result}")
    endif()
    file(GLOB_RECURSE files RELATIVE ${WORK}/workers${workers} ${WORK}/workers${workers}/*)
    list(SORT files)
    set(files${workers} ${files})
endforeach()

list(LENGTH files1 count)
if(count EQUAL 0)
    message(FATAL_ERROR "velmor_artwork drew nothing")
endif()
if(NOT files1 STREQUAL files${MAX_WORKERS})
    message(FATAL_ERROR "the two runs wrote different files:\n${files1}\n--\n${files${MAX_WORKERS}}")
endif()

set(different)
foreach(file IN LISTS files1)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files
                            ${WORK}/workers1/${file} ${WORK}/workers${MAX_WORKERS}/${file}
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
