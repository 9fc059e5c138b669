# Checks every source file of the tree against the libraries' include
# surfaces (see VelmorIncludeSurfaces.cmake for the rules). Runs inside the
# configure and as a script (cmake -DVELMOR_SURFACE_MANIFEST=<file> -P ...);
# stops with one line per offending include.

if(CMAKE_SCRIPT_MODE_FILE)
    cmake_minimum_required(VERSION 3.25)
endif()

include(${VELMOR_SURFACE_MANIFEST})
set(_root ${VELMOR_SOURCE_ROOT})

# The library folder a directory belongs to: the nearest folder at or above it
# with a CMakeLists.txt of its own.
function(_velmor_library_folder directory outVar)
    set(folder ${directory})
    while(NOT folder STREQUAL "" AND NOT EXISTS ${_root}/${folder}/CMakeLists.txt)
        get_filename_component(folder ${folder} DIRECTORY)
    endwhile()
    set(${outVar} ${folder} PARENT_SCOPE)
endfunction()

# The repository file an include names, as the compiler finds it: beside the
# including file, from the repository root, or (test code) from tests/.
# Empty for anything outside the tree (system, JUCE and other libraries).
function(_velmor_resolve_include file name outVar)
    get_filename_component(directory ${file} DIRECTORY)
    set(bases ${_root}/${directory} ${_root})
    if(file MATCHES "^tests/")
        list(APPEND bases ${_root}/tests)
    endif()
    foreach(base ${bases})
        get_filename_component(candidate ${name} ABSOLUTE BASE_DIR ${base})
        if(EXISTS ${candidate} AND NOT IS_DIRECTORY ${candidate})
            file(RELATIVE_PATH relative ${_root} ${candidate})
            if(NOT relative MATCHES "^\\.\\./")
                set(${outVar} ${relative} PARENT_SCOPE)
                return()
            endif()
        endif()
    endforeach()
    set(${outVar} "" PARENT_SCOPE)
endfunction()

# Every C++ source of the tree, build folders and hidden folders left out.
file(GLOB _top RELATIVE ${_root} LIST_DIRECTORIES true ${_root}/*)
set(_sources "")
foreach(entry ${_top})
    if(IS_DIRECTORY ${_root}/${entry} AND NOT entry MATCHES "^(build|\\.)")
        file(GLOB_RECURSE found RELATIVE ${_root}
             ${_root}/${entry}/*.h ${_root}/${entry}/*.hpp ${_root}/${entry}/*.cpp
             ${_root}/${entry}/*.cc ${_root}/${entry}/*.inc)
        list(APPEND _sources ${found})
    endif()
endforeach()

set(_problems "")
foreach(file ${_sources})
    file(STRINGS ${_root}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]+[\">]")
    if(NOT lines)
        continue()
    endif()
    get_filename_component(fileDirectory ${file} DIRECTORY)
    _velmor_library_folder(${fileDirectory} fileLibrary)
    set(sealedPublicHeader FALSE)
    if(fileLibrary IN_LIST VELMOR_SURFACE_SEALED AND file IN_LIST "VELMOR_SURFACE_HEADERS_${fileLibrary}")
        set(sealedPublicHeader TRUE)
    endif()

    foreach(line ${lines})
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">].*$" "\\1" name "${line}")
        _velmor_resolve_include(${file} ${name} header)
        if(header STREQUAL "")
            continue()
        endif()

        if(header MATCHES "^tests/")
            if(NOT file MATCHES "^tests/")
                list(APPEND _problems "${file} includes ${header}: nothing outside tests/ includes test code: use the library's public headers or its test hooks")
            endif()
            continue()
        endif()

        get_filename_component(headerDirectory ${header} DIRECTORY)
        _velmor_library_folder(${headerDirectory} headerLibrary)
        if(sealedPublicHeader AND NOT header IN_LIST "VELMOR_SURFACE_HEADERS_${headerLibrary}")
            list(APPEND _problems "${file}, a public header of the sealed ${fileLibrary}/, includes ${header}, which is not public: its users would see it; move what they need into a public header")
            continue()
        endif()
        if(headerLibrary STREQUAL fileLibrary OR file MATCHES "^tests/")
            continue()
        endif()

        if(header IN_LIST "VELMOR_SURFACE_HEADERS_${headerLibrary}")
            continue()
        endif()
        if(header IN_LIST "VELMOR_SURFACE_TEST_HOOKS_${headerLibrary}")
            if(NOT file MATCHES "^bench/")
                list(APPEND _problems "${file} includes ${header}, a test hook of ${headerLibrary}/: only tests and benchmarks use test hooks")
            endif()
            continue()
        endif()

        if(headerLibrary IN_LIST VELMOR_SURFACE_FOLDERS)
            list(APPEND _problems "${file} includes ${header}, which is internal to ${headerLibrary}/: use one of its public headers (velmor_public_headers in ${headerLibrary}/CMakeLists.txt), or list the header there if it is meant for other libraries")
        else()
            list(APPEND _problems "${file} includes ${header}, but ${headerLibrary}/CMakeLists.txt declares no public headers: call velmor_public_headers(HEADERS ...) there for the headers other libraries may include")
        endif()
    endforeach()
endforeach()

if(_problems)
    list(LENGTH _problems count)
    list(JOIN _problems "\n  " text)
    message(FATAL_ERROR "Includes that cross a library's surface (${count}):\n  ${text}\n"
                        "(rules: cmake/VelmorIncludeSurfaces.cmake)")
endif()
