# A private X server on a free display, for the scripts and tests that need one. Source it:
#
#   source scripts/x-display.sh
#   start_x_display || exit 1     # exports DISPLAY; X_DISPLAY_PID is the server's process
#   ...                           # X clients
#   stop_x_display                # also safe when none was started
#
# Xvfb picks the number itself (-displayfd: the first display it can listen on) and writes it
# once it takes connections, so two runs at once never get the same display, as they could
# with `xvfb-run -a`, which picks a number first and starts the server on it later.
# Arguments to start_x_display are added to Xvfb's (by default one 1024x768 screen at 96 dpi).

X_DISPLAY_PID=""

start_x_display() {
    local attempt
    # A server that reports its number and then does not take clients (seen once when another
    # run's server on the same number was still going away) is started again on another number.
    for attempt in 1 2 3; do
        start_x_display_once "$@" || return 1
        if ! command -v xdpyinfo >/dev/null || xdpyinfo >/dev/null 2>&1; then
            return 0
        fi
        echo "x-display: $DISPLAY did not answer; starting another server (try $attempt)" >&2
        stop_x_display
        unset DISPLAY
    done
    echo "x-display: no server answered" >&2
    return 1
}

start_x_display_once() {
    local number_file number="" i
    command -v Xvfb >/dev/null || {
        echo "x-display: no Xvfb (Debian package xvfb)" >&2
        return 1
    }
    number_file=$(mktemp "${TMPDIR:-/tmp}/kestrix-x-display.XXXXXX") || return 1
    Xvfb -displayfd 3 -screen 0 1024x768x24 -dpi 96 -nolisten tcp "$@" \
        3>"$number_file" </dev/null >/dev/null 2>"$number_file.log" &
    X_DISPLAY_PID=$!
    # The number arrives with a newline once the server takes connections.
    for ((i = 0; i < 300; i++)); do
        if [ "$(tail -c 1 "$number_file" 2>/dev/null | od -An -c | tr -d ' ')" = '\n' ]; then
            number=$(tr -dc '0-9' <"$number_file")
            break
        fi
        kill -0 "$X_DISPLAY_PID" 2>/dev/null || break
        sleep 0.1
    done
    if [ -z "$number" ]; then
        echo "x-display: Xvfb did not start:" >&2
        cat "$number_file.log" >&2 2>/dev/null || true
        rm -f "$number_file" "$number_file.log"
        stop_x_display
        return 1
    fi
    rm -f "$number_file" "$number_file.log"
    export DISPLAY=":$number"
}

stop_x_display() {
    if [ -n "$X_DISPLAY_PID" ]; then
        kill "$X_DISPLAY_PID" 2>/dev/null || true
        wait "$X_DISPLAY_PID" 2>/dev/null || true
        X_DISPLAY_PID=""
    fi
}
