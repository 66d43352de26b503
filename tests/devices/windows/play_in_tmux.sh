#!/usr/bin/env bash
# shellcheck disable=SC2154  # exe, posix, socket and work are set by start_wine_and_tmux (tmux_panes.sh)
# Plays the Windows build under wine and the POSIX build side by side, each in an 80x25 tmux
# pane, with the same keys: the welcome menu, a one-player game steered by an arrow, pause,
# help, About, a death, Escape, the menu again with a Ctrl+C, Exit. Every screen is read back
# with its colours (capture-pane -e) and must be the same in both; both must end with exit
# status 0.
#
#   tests/devices/windows/play_in_tmux.sh CRAWLIX.EXE POSIX-CRAWLIX
#
# Keys that must land before the snake's first step are sent together, so the screens do not
# depend on timing. Wine runs in CRAWLIX_WINEPREFIX (default: build-win/wine of this tree).
set -euo pipefail

root=$(cd "$(dirname "$0")/../../.." && pwd)
# shellcheck source=../../support/tmux_exit_status.sh
. "$root/tests/support/tmux_exit_status.sh"
# shellcheck source=tmux_panes.sh
. "$root/tests/devices/windows/tmux_panes.sh"
start_wine_and_tmux crawlix-windows "$@"

# Each program is its pane's foreground process (no `timeout` in between), as in a terminal
# window: wine turns the terminal's Ctrl+C into the console's control event only then. Every
# wait below is bounded, and killing the tmux server at the end ends whatever still runs.
tmux -L "$socket" -f "$work/tmux.conf" -u new-session -d -x 80 -y 25 -s windows \
    "wine '$exe'"
# tmux leaves cells erased in colour out of capture-pane, so the POSIX build is told it runs in
# a terminal it must send blanks to, as the Windows console is painted cell by cell.
tmux -L "$socket" new-session -d -x 80 -y 25 -s posix "TERM=screen '$posix'"

keys() {
    tmux -L "$socket" send-keys -t windows "$@"
    tmux -L "$socket" send-keys -t posix "$@"
}

screen welcome "1 or 2 players, or exit?"
keys 1
screen legend "Press any key to continue"
# The legend's key, Up read at the first tick, pause at the second: before any step.
keys Enter Up p
screen pause "Crawlix paused"
keys Enter h
screen help "Crawlix Help"
keys Enter i
screen about "About Crawlix"
# Up from the start: the head runs into the top border.
keys Enter
wait_for windows "You died with"
wait_for posix "You died with"
screen death "Press any key to continue"
# Escape is any key too (the POSIX build gets it after tmux's escape-time).
keys Escape
screen menu "1 or 2 players, or exit?"
# Ctrl+C is a key like any other (the key 3): a wrong answer, not the end of the program.
keys C-c
screen ctrl_c "Invalid input!"
keys x
screen farewell "Thanks for playing Crawlix"
keys Enter
for pane in windows posix; do
    status=$(tmux_exit_status "$socket" "$pane") || fail "the $pane build gave no exit status"
    [ "$status" = 0 ] || fail "the $pane build ended with status $status"
done
echo "the Windows build under wine showed every screen as the POSIX build did, and exited with 0"
