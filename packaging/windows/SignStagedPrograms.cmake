# CPack runs this once the programs are staged and stripped, before it packs them: the
# installer and the archive get signed programs.
include("${CPACK_KESTRIX_SIGNING_SETTINGS}")
include("${CMAKE_CURRENT_LIST_DIR}/SignFunctions.cmake")
file(GLOB_RECURSE _programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.exe")
if(NOT _programs)
    message(FATAL_ERROR "Signing: no program staged in ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
foreach(_program IN LISTS _programs)
    kestrix_sign_file("${_program}")
endforeach()
