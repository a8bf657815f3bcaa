# cmake -DKESTRIX_SIGNING_SETTINGS=... -DFILE=... -P SignFile.cmake: signs one file. makensis
# calls it for the uninstaller it writes into the installer.
include("${KESTRIX_SIGNING_SETTINGS}")
include("${CMAKE_CURRENT_LIST_DIR}/SignFunctions.cmake")
kestrix_sign_file("${FILE}")
