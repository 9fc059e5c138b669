# velmor_add_binary_data(<target> NAMESPACE <namespace> HEADER_NAME <header>
#                        SOURCES <files>...)
#
# Embeds files in a static library with the API of JUCE's binary data (the
# header <header> declares, in <namespace>, a `const char*` and its `Size`
# per file, namedResourceList, originalFilenames, getNamedResource and
# getNamedResourceOriginalFilename). The bytes are not spelt out as C++
# arrays, which cost the compiler seconds per megabyte on every platform:
# the assembler takes each file whole (.incbin), as it is, with a zero byte
# after it as JUCE's arrays have. The files may be outputs of the build; the
# data is embedded again whenever one of them changes.
function(velmor_add_binary_data target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "NAMESPACE;HEADER_NAME" "SOURCES")
    if(NOT arg_NAMESPACE OR NOT arg_HEADER_NAME OR NOT arg_SOURCES)
        message(FATAL_ERROR "velmor_add_binary_data: NAMESPACE, HEADER_NAME and SOURCES are needed")
    endif()
    set(folder ${CMAKE_CURRENT_BINARY_DIR}/embedded_${target})
    set(files)
    foreach(file IN LISTS arg_SOURCES)
        get_filename_component(file ${file} ABSOLUTE)
        list(APPEND files ${file})
    endforeach()
    set(list ${folder}/files.txt)
    file(MAKE_DIRECTORY ${folder})
    string(REPLACE ";" "\n" listed "${files}")
    file(CONFIGURE OUTPUT ${list} CONTENT "${listed}\n" @ONLY)

    set(outputs ${folder}/${arg_HEADER_NAME} ${folder}/${arg_NAMESPACE}.cpp ${folder}/${arg_NAMESPACE}_bytes.cpp)
    add_custom_command(
        OUTPUT ${outputs}
        COMMAND ${CMAKE_COMMAND} -DNAMESPACE=${arg_NAMESPACE} -DHEADER_NAME=${arg_HEADER_NAME}
                -DLIST=${list} -DFOLDER=${folder} -P ${VELMOR_EMBED_FILES_SCRIPT}
        DEPENDS ${list} ${files} ${VELMOR_EMBED_FILES_SCRIPT}
        COMMENT "Embedding ${arg_NAMESPACE}"
        VERBATIM)
    add_library(${target} STATIC ${folder}/${arg_NAMESPACE}.cpp ${folder}/${arg_NAMESPACE}_bytes.cpp)
    target_include_directories(${target} INTERFACE ${folder})
    target_compile_features(${target} PRIVATE cxx_std_17)
endfunction()

set(VELMOR_EMBED_FILES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/velmor_embed_files.cmake)
