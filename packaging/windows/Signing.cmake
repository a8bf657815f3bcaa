# Authenticode signing of the Windows release through osslsigncode. Name the certificate and
# its key (or one PKCS#12 file) to sign; without them nothing is signed. The key's password is
# read from a file by osslsigncode itself: it never appears on a command line, in the cache or
# in a log. KESTRIX_SIGN_WITH_TEST_CERTIFICATE signs with a throw-away self-signed certificate
# made in the build folder, so that CI knows the step works before a real certificate is given.
set(KESTRIX_SIGN_CERTIFICATE "" CACHE FILEPATH
    "Code-signing certificate with its chain (PEM or DER), or a PKCS#12 file (.pfx, .p12) holding the key too")
set(KESTRIX_SIGN_KEY "" CACHE FILEPATH
    "The certificate's private key (PEM or DER); empty with a PKCS#12 file")
set(KESTRIX_SIGN_PASSWORD_FILE "" CACHE FILEPATH
    "File holding the password of an encrypted key or PKCS#12 file")
set(KESTRIX_SIGN_TIMESTAMP_URL "" CACHE STRING
    "RFC 3161 time-stamping service, so that signatures stay valid after the certificate expires")
option(KESTRIX_SIGN_WITH_TEST_CERTIFICATE
    "Sign with a throw-away self-signed certificate made at build time (for CI)" OFF)

set(KESTRIX_SIGNING_SETTINGS "")
if(KESTRIX_SIGN_WITH_TEST_CERTIFICATE AND KESTRIX_SIGN_CERTIFICATE)
    message(FATAL_ERROR "Signing: KESTRIX_SIGN_CERTIFICATE and KESTRIX_SIGN_WITH_TEST_CERTIFICATE exclude each other")
elseif(KESTRIX_SIGN_WITH_TEST_CERTIFICATE)
    set(_dir ${CMAKE_BINARY_DIR}/test-signing)
    set(_certificate ${_dir}/certificate.pem)
    set(_key ${_dir}/key.pem)
    set(_password_file ${_dir}/key-password)
    add_custom_command(
        OUTPUT ${_certificate} ${_key} ${_password_file}
        COMMAND ${CMAKE_CURRENT_LIST_DIR}/make-test-certificate.sh ${_dir}
        DEPENDS ${CMAKE_CURRENT_LIST_DIR}/make-test-certificate.sh
        COMMENT "Making a throw-away code-signing certificate")
    add_custom_target(kestrix_test_signing_certificate ALL
        DEPENDS ${_certificate} ${_key} ${_password_file})
    set(KESTRIX_TEST_SIGNING_CERTIFICATE ${_certificate})
elseif(KESTRIX_SIGN_CERTIFICATE)
    set(_certificate ${KESTRIX_SIGN_CERTIFICATE})
    set(_key ${KESTRIX_SIGN_KEY})
    set(_password_file ${KESTRIX_SIGN_PASSWORD_FILE})
    foreach(_file IN ITEMS ${_certificate} ${_key} ${_password_file})
        if(NOT EXISTS ${_file})
            message(FATAL_ERROR "Signing: '${_file}' does not exist")
        endif()
    endforeach()
    if(NOT _key AND NOT _certificate MATCHES "\\.(pfx|p12)$")
        message(FATAL_ERROR "Signing: KESTRIX_SIGN_KEY names no key for '${_certificate}'")
    endif()
endif()

if(DEFINED _certificate)
    find_program(KESTRIX_OSSLSIGNCODE osslsigncode REQUIRED)
    set(KESTRIX_SIGNING_SETTINGS ${CMAKE_BINARY_DIR}/packaging/windows/SigningSettings.cmake)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/SigningSettings.cmake.in ${KESTRIX_SIGNING_SETTINGS}
                   @ONLY)
endif()
