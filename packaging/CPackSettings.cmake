# The Debian package: `cpack -G DEB` in the build directory makes kestrix-update_VERSION_ARCH.deb.
set(CPACK_PACKAGE_NAME kestrix-update)
set(CPACK_PACKAGE_VENDOR "Kestrix")
set(CPACK_PACKAGE_CONTACT "${KESTRIX_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "firmware updater for the Kestrix USB gamepad")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KESTRIX_PACKAGE_MAINTAINER}")
# The extended description; CPack indents its lines and marks the empty one.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Kestrix Update puts new firmware on the Kestrix USB gamepad. Switch the
gamepad to its update mode, start the program, pick a firmware package,
confirm the new and the current version, and watch the progress bar while
the image goes to the gamepad.

The package holds the window (kestrix-update), the command-line companion
(kestrix-flash), an emulated gamepad for trying updates without hardware
(kestrix-gamepad-emu), and a udev rule that lets the user at the seat reach
the gamepad without root rights.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window needs Qt's platform plugins (X11, Wayland), which no library links.
if(TARGET kestrix-update)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_LIST_DIR}/debian/postinst ${CMAKE_CURRENT_LIST_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
