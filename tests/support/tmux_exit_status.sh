# Sourced by the scripts that play the game in a tmux pane kept after its program ends
# (remain-on-exit): how that program ended.

# Waits up to ten seconds for the program in pane PANE of the tmux server on SOCKET to end,
# and prints its exit status; prints a reason on standard error and returns 1 when none comes.
# Usage: tmux_exit_status SOCKET PANE
tmux_exit_status() {
    local socket=$1 pane=$2 status dead=false
    # tmux marks a pane dead when its terminal closes, which can come before it has reaped the
    # program and knows how it ended: wait for the status itself. On closing the terminal tmux
    # removes its utmp record through a helper whose own SIGCHLD handler can swallow the one
    # that says the program ended, leaving it a zombie nobody reaps; a SIGCHLD of our own
    # makes tmux look again.
    for _ in $(seq 100); do
        if [ "$(tmux -L "$socket" display -p -t "$pane" '#{pane_dead}')" = 1 ]; then
            status=$(tmux -L "$socket" display -p -t "$pane" '#{pane_dead_status}')
            if [ -n "$status" ]; then
                echo "$status"
                return 0
            fi
            dead=true
            kill -CHLD "$(tmux -L "$socket" display -p '#{pid}')" 2>/dev/null || true
        fi
        sleep 0.1
    done
    if $dead; then
        echo "the program in the $pane pane ended without an exit status (killed by a signal?)" >&2
    else
        echo "the program in the $pane pane did not end" >&2
    fi
    return 1
}
