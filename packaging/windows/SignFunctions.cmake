# kestrix_sign_file(FILE): signs one Windows program or installer in place with Authenticode
# (SHA-256), with the settings of SigningSettings.cmake. osslsigncode's output is shown only
# when it fails.
function(kestrix_sign_file file)
    if(KESTRIX_SIGN_CERTIFICATE MATCHES "\\.(pfx|p12)$" AND NOT KESTRIX_SIGN_KEY)
        set(_credentials -pkcs12 "${KESTRIX_SIGN_CERTIFICATE}")
    else()
        set(_credentials -certs "${KESTRIX_SIGN_CERTIFICATE}" -key "${KESTRIX_SIGN_KEY}")
    endif()
    if(KESTRIX_SIGN_PASSWORD_FILE)
        list(APPEND _credentials -readpass "${KESTRIX_SIGN_PASSWORD_FILE}")
    endif()
    if(KESTRIX_SIGN_TIMESTAMP_URL)
        list(APPEND _credentials -ts "${KESTRIX_SIGN_TIMESTAMP_URL}")
    endif()
    set(_signed "${file}.signed")
    file(REMOVE "${_signed}")
    execute_process(
        COMMAND "${KESTRIX_OSSLSIGNCODE}" sign ${_credentials} -h sha256 -n "Kestrix Update"
                -in "${file}" -out "${_signed}"
        RESULT_VARIABLE _result OUTPUT_VARIABLE _output ERROR_VARIABLE _output)
    if(NOT _result EQUAL 0)
        file(REMOVE "${_signed}")
        message(FATAL_ERROR "Signing ${file} failed:\n${_output}")
    endif()
    file(RENAME "${_signed}" "${file}")
endfunction()
