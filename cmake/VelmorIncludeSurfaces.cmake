# Include surfaces of the libraries.
#
# Every library keeps the repository root as its include root, so includes
# read the same everywhere ("engine/dsp.h"). What keeps a library's internals
# its own is the list of headers it offers: each library folder (a folder
# with its own CMakeLists.txt, with everything below it that has none) calls
#
#   velmor_public_headers([SEALED] HEADERS <header>... [TEST_HOOKS <header>...])
#
# with paths relative to that folder. The rules, checked over every source
# file of the tree at configure time and again by the test "include_surfaces":
#   - a file includes another library folder's headers only when they are
#     listed under HEADERS;
#   - headers listed under TEST_HOOKS (documented helpers for tests and
#     benchmarks) are included only from tests/ and bench/;
#   - test code (tests/) may include any library's headers, internals
#     included, but nothing outside tests/ includes anything from tests/;
#   - the public headers of a SEALED library include only public headers, so
#     nothing of its internals reaches a user even indirectly.
# A header a library keeps to itself needs nothing: it is internal.

set(_VELMOR_SURFACE_CHECK ${CMAKE_CURRENT_LIST_DIR}/VelmorCheckIncludeSurfaces.cmake)

function(velmor_public_headers)
    cmake_parse_arguments(arg "SEALED" "" "HEADERS;TEST_HOOKS" ${ARGN})
    if(arg_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "velmor_public_headers: unexpected arguments ${arg_UNPARSED_ARGUMENTS}")
    endif()
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    get_property(declared GLOBAL PROPERTY VELMOR_SURFACE_FOLDERS)
    if(folder IN_LIST declared)
        message(FATAL_ERROR "${folder}/CMakeLists.txt: velmor_public_headers is called twice")
    endif()
    foreach(kind HEADERS TEST_HOOKS)
        set(paths "")
        foreach(header ${arg_${kind}})
            if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${header})
                message(FATAL_ERROR "${folder}/CMakeLists.txt: velmor_public_headers names ${header}, which does not exist")
            endif()
            list(APPEND paths ${folder}/${header})
        endforeach()
        set_property(GLOBAL PROPERTY VELMOR_SURFACE_${kind}_${folder} ${paths})
    endforeach()
    set_property(GLOBAL APPEND PROPERTY VELMOR_SURFACE_FOLDERS ${folder})
    if(arg_SEALED)
        set_property(GLOBAL APPEND PROPERTY VELMOR_SURFACE_SEALED ${folder})
    endif()
endfunction()

# Writes what the libraries declared for the checker, runs it once now and
# registers it as a test, so that an include added later is caught by the
# suite even without a new configure.
function(velmor_check_include_surfaces)
    set(manifest ${CMAKE_BINARY_DIR}/velmor_include_surfaces.cmake)
    get_property(folders GLOBAL PROPERTY VELMOR_SURFACE_FOLDERS)
    get_property(sealed GLOBAL PROPERTY VELMOR_SURFACE_SEALED)
    set(text "set(VELMOR_SOURCE_ROOT \"${PROJECT_SOURCE_DIR}\")\n")
    string(APPEND text "set(VELMOR_SURFACE_FOLDERS \"${folders}\")\n")
    string(APPEND text "set(VELMOR_SURFACE_SEALED \"${sealed}\")\n")
    foreach(folder ${folders})
        foreach(kind HEADERS TEST_HOOKS)
            get_property(paths GLOBAL PROPERTY VELMOR_SURFACE_${kind}_${folder})
            string(APPEND text "set(\"VELMOR_SURFACE_${kind}_${folder}\" \"${paths}\")\n")
        endforeach()
    endforeach()
    file(CONFIGURE OUTPUT ${manifest} CONTENT "${text}" @ONLY)

    set(VELMOR_SURFACE_MANIFEST ${manifest})
    include(${_VELMOR_SURFACE_CHECK})

    if(VELMOR_BUILD_TESTS)
        add_test(NAME include_surfaces
                 COMMAND ${CMAKE_COMMAND} -DVELMOR_SURFACE_MANIFEST=${manifest} -P ${_VELMOR_SURFACE_CHECK})
    endif()
endfunction()
