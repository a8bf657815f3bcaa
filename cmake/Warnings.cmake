# Warnings for our own targets only: link kestrix_warnings privately.
add_library(kestrix_warnings INTERFACE)
target_compile_options(kestrix_warnings INTERFACE -Wall -Wextra -Wpedantic)
if(KESTRIX_WERROR)
    target_compile_options(kestrix_warnings INTERFACE -Werror)
endif()
