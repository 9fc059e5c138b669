# What the build takes from the channel strip's circuit table
# (common/include/velmor/common/circuits.h), so that a circuit is one row
# there: included where it is needed, it sets
#   VELMOR_CIRCUIT_COUNT     the number of rows
#   VELMOR_PRE_MODEL_FILES   the model files the rows name, two per row
# and reconfigures when the table changes. Each row names its two model files
# on a line of their own; a row that does not stops the configuration.
set(VELMOR_CIRCUIT_TABLE ${PROJECT_SOURCE_DIR}/common/include/velmor/common/circuits.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VELMOR_CIRCUIT_TABLE})

file(STRINGS ${VELMOR_CIRCUIT_TABLE} VELMOR_CIRCUIT_ROWS REGEX "^ *{ Circuit::")
list(LENGTH VELMOR_CIRCUIT_ROWS VELMOR_CIRCUIT_COUNT)
file(STRINGS ${VELMOR_CIRCUIT_TABLE} VELMOR_CIRCUIT_MODEL_LINES REGEX "^ *\"[A-Za-z0-9]+\\.nam\", \"[A-Za-z0-9]+\\.nam\",$")
string(REGEX MATCHALL "[A-Za-z0-9]+\\.nam" VELMOR_PRE_MODEL_FILES "${VELMOR_CIRCUIT_MODEL_LINES}")

list(LENGTH VELMOR_PRE_MODEL_FILES VELMOR_PRE_MODEL_FILE_COUNT)
math(EXPR VELMOR_PRE_MODEL_FILES_EXPECTED "2 * ${VELMOR_CIRCUIT_COUNT}")
if(VELMOR_CIRCUIT_COUNT EQUAL 0 OR NOT VELMOR_PRE_MODEL_FILE_COUNT EQUAL VELMOR_PRE_MODEL_FILES_EXPECTED)
    message(FATAL_ERROR "${VELMOR_CIRCUIT_TABLE}: ${VELMOR_CIRCUIT_COUNT} circuit rows name "
        "${VELMOR_PRE_MODEL_FILE_COUNT} model files; each row names its two on a line of their own")
endif()
