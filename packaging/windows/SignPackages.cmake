# CPack runs this once the packages are made: the installer is signed last (the archive carries
# signed programs and has no signature of its own).
include("${CPACK_KESTRIX_SIGNING_SETTINGS}")
include("${CMAKE_CURRENT_LIST_DIR}/SignFunctions.cmake")
foreach(_package IN LISTS CPACK_PACKAGE_FILES)
    if(_package MATCHES "\\.exe$")
        kestrix_sign_file("${_package}")
    endif()
endforeach()
