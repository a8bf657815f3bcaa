# Sanitizers apply to every target, ours and the test framework's alike, so that the runtime
# sees one consistent program.
if(KESTRIX_SANITIZE)
    set(_flags -fsanitize=${KESTRIX_SANITIZE} -fno-omit-frame-pointer -g)
    if(KESTRIX_SANITIZE MATCHES "undefined")
        list(APPEND _flags -fno-sanitize-recover=all)
    endif()
    add_compile_options(${_flags})
    add_link_options(-fsanitize=${KESTRIX_SANITIZE})
endif()
