#!/usr/bin/env bash
# shellcheck disable=SC2154  # exe, posix, socket and work are set by start_wine_and_tmux (tmux_panes.sh)
# The Windows build under wine joins a game hosted by the POSIX build, each in an 80x25 tmux
# pane, over 127.0.0.1: both must show the same screens, text and colours, as keys typed on
# either side reach both games: the welcome menu, the two-player legend (2 from the guest), the
# pause (from the host). Then the guest leaves with X and ends through the result and the
# farewell, the host is told in one line and ends from its own welcome menu; both must end
# with exit status 0.
#
#   tests/devices/windows/join_in_tmux.sh CRAWLIX.EXE POSIX-CRAWLIX
#
# Every wait is bounded. Wine runs in CRAWLIX_WINEPREFIX (default: build-win/wine of this tree).
set -euo pipefail

root=$(cd "$(dirname "$0")/../../.." && pwd)
# shellcheck source=../../support/tmux_exit_status.sh
. "$root/tests/support/tmux_exit_status.sh"
# shellcheck source=tmux_panes.sh
. "$root/tests/devices/windows/tmux_panes.sh"
start_wine_and_tmux crawlix-windows-join "$@"

# A port nothing listens on now, as the system hands them out.
port=$(perl -MIO::Socket::INET -e '
    my $listener = IO::Socket::INET->new(LocalAddr => "127.0.0.1", LocalPort => 0, Listen => 1)
        or die "no free port: $!\n";
    print $listener->sockport, "\n";
')
address="127.0.0.1:$port"

# As in play_in_tmux.sh: each program is its pane's foreground process, and the POSIX build
# is told to send blanks, as the Windows console is painted cell by cell.
tmux -L "$socket" -f "$work/tmux.conf" -u new-session -d -x 80 -y 25 -s posix \
    "TERM=screen '$posix' --host=$address"
wait_for posix "crawlix --join $address"
tmux -L "$socket" new-session -d -x 80 -y 25 -s windows "wine '$exe' --join $address"

host() { tmux -L "$socket" send-keys -t posix "$@"; }
guest() { tmux -L "$socket" send-keys -t windows "$@"; }

screen welcome "1 or 2 players, or exit?"
guest 2
screen legend "Press any key to continue"
# The legend's key, then the pause at the game's first key wait.
host Enter p
screen pause "Crawlix paused"
host Enter
wait_gone windows "Crawlix paused"
wait_gone posix "Crawlix paused"
# X is the guest's own: it leaves, and its game ends there as it always does (the result, then
# the farewell).
guest x
wait_for posix "The other player left."
wait_for windows "Game Over"
wait_for windows "Press any key to continue"
guest Enter
wait_for windows "Thanks for playing Crawlix"
guest Enter
host Enter
wait_for posix "1 or 2 players, or exit?"
host x
wait_for posix "Thanks for playing Crawlix"
host Enter
for pane in windows posix; do
    status=$(tmux_exit_status "$socket" "$pane") || fail "the $pane build gave no exit status"
    [ "$status" = 0 ] || fail "the $pane build ended with status $status"
done
echo "joined: crawlix.exe under wine played a host's game on 127.0.0.1"
