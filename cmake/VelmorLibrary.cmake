# velmor_add_library(<target> [INTERFACE] [HIDDEN] [SOURCES <files>...]
#                    [GLOB <patterns>...] [PUBLIC <libraries>...]
#                    [PRIVATE <libraries>...])
#
# One of the project's libraries, declared as every folder declares it: a
# static library of SOURCES and of the files that match GLOB's patterns
# (relative to the folder, looked up again at every build), or a
# header-only one with INTERFACE, whose public
# headers are its folder's include/ (included as "velmor/<folder>/..."),
# linked to PUBLIC and PRIVATE and, privately, to the project's compiler
# flags (velmor_project_options). HIDDEN keeps every symbol the library
# defines out of what a plug-in module exports: each module keeps its own
# process-wide statics, so none may be exported from (or interposed across)
# the modules.
function(velmor_add_library target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "INTERFACE;HIDDEN" "" "SOURCES;GLOB;PUBLIC;PRIVATE")
    if(arg_INTERFACE)
        add_library(${target} INTERFACE)
        target_include_directories(${target} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
        target_link_libraries(${target} INTERFACE ${arg_PUBLIC})
        return()
    endif()
    set(sources)
    if(arg_GLOB)
        list(TRANSFORM arg_GLOB PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
        file(GLOB globbed CONFIGURE_DEPENDS ${arg_GLOB})
        list(APPEND arg_SOURCES ${globbed})
    endif()
    foreach(source IN LISTS arg_SOURCES)
        if(NOT IS_ABSOLUTE "${source}" AND NOT source MATCHES "^\\$<")
            set(source ${CMAKE_CURRENT_SOURCE_DIR}/${source})
        endif()
        list(APPEND sources ${source})
    endforeach()
    add_library(${target} STATIC ${sources})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/include)
        target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
    endif()
    target_link_libraries(${target} PUBLIC ${arg_PUBLIC} PRIVATE ${arg_PRIVATE} velmor_project_options)
    if(arg_HIDDEN)
        set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN TRUE)
    endif()
endfunction()
