# The Windows downloads, made in the cross build by `cmake --build build-windows --target package`
# (or `cpack` in build-windows/): kestrix-update-VERSION-win64.exe, the installer (NSIS, with
# Debian's makensis), and kestrix-update-VERSION-win64.zip, the portable folder. Both hold what
# the `windows_release` component installs (packaging/windows/CMakeLists.txt).
set(CPACK_PACKAGE_NAME kestrix-update)
set(CPACK_PACKAGE_VENDOR "${KESTRIX_PUBLISHER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "firmware updater for the Kestrix USB gamepad")
set(CPACK_GENERATOR NSIS ZIP)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};windows_release;/")
set(CPACK_STRIP_FILES ON)

# The installer: our own script (NSIS.template.in), found through CPACK_MODULE_PATH. The folder
# and the uninstall key carry no version, so that a new version replaces the old one.
set(CPACK_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR})
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Kestrix Update")
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "KestrixUpdate")
set(CPACK_NSIS_COMPRESSOR lzma)
set(CPACK_KESTRIX_INSTALLER_ICON ${PROJECT_SOURCE_DIR}/res/kestrix-update.ico)
set(CPACK_KESTRIX_COPYRIGHT "${KESTRIX_COPYRIGHT}")
# The licence page shows the licence that the package holds; the artwork is drawn in the build
# (packaging/windows/CMakeLists.txt).
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_BINARY_DIR}/packaging/windows/LICENSE.txt)
set(CPACK_KESTRIX_WIZARD_BITMAP ${KESTRIX_INSTALLER_WIZARD_BITMAP})
set(CPACK_KESTRIX_HEADER_BITMAP ${KESTRIX_INSTALLER_HEADER_BITMAP})

# Signing (Signing.cmake names the certificate and key): the programs once they are staged and before they
# are packed, the installer's uninstaller as makensis writes it, and the installer last.
include(${CMAKE_CURRENT_LIST_DIR}/Signing.cmake)
if(KESTRIX_SIGNING_SETTINGS)
    set(CPACK_KESTRIX_SIGNING_SETTINGS ${KESTRIX_SIGNING_SETTINGS})
    set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/SignStagedPrograms.cmake)
    set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/SignPackages.cmake)
    # CPackConfig.cmake takes the value as written: its quotes come escaped.
    set(_q [[\"]])
    set(CPACK_KESTRIX_UNINSTALLER_SIGNING "!uninstfinalize '${_q}${CMAKE_COMMAND}${_q} -DKESTRIX_SIGNING_SETTINGS=${_q}${KESTRIX_SIGNING_SETTINGS}${_q} -DFILE=${_q}%1${_q} -P ${_q}${CMAKE_CURRENT_LIST_DIR}/SignFile.cmake${_q}' = 0")
else()
    set(CPACK_KESTRIX_UNINSTALLER_SIGNING "")
endif()

include(CPack)
