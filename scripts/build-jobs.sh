# Sourced by the scripts that build and test: how many jobs they run at once. KESTRIX_JOBS
# first, then CMake's own CMAKE_BUILD_PARALLEL_LEVEL, else one per processor.
build_jobs() {
    local jobs=${KESTRIX_JOBS:-${CMAKE_BUILD_PARALLEL_LEVEL:-}}
    if [ -z "$jobs" ]; then
        nproc
    elif [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
        echo "$jobs"
    else
        echo "KESTRIX_JOBS / CMAKE_BUILD_PARALLEL_LEVEL must be a number of jobs, not '$jobs'" >&2
        return 1
    fi
}
