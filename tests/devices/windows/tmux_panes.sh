# shellcheck shell=bash disable=SC2154,SC2034  # root is the sourcing script's; what the set-up sets is theirs
# Sourced by the scripts that run the Windows build under wine beside the POSIX build, each in
# an 80x25 pane of one tmux server: the pane "windows" holds crawlix.exe, the pane "posix" the
# POSIX build. The sourcing script sets `root` (this tree's top) and calls start_wine_and_tmux.

# Reads the two programs from the script's arguments (usage: SCRIPT CRAWLIX.EXE POSIX-CRAWLIX)
# and sets up what every check needs: wine started in CRAWLIX_WINEPREFIX (by default
# build-win/wine of this tree), a tmux server named after `name` with its configuration, and a
# work folder, all undone when the script exits. Sets exe, posix, prefix, wine_session, socket
# and work; the sourcing script sets root.
start_wine_and_tmux() {
    local name=$1
    shift
    if [ $# -ne 2 ]; then
        echo "usage: $0 CRAWLIX.EXE POSIX-CRAWLIX" >&2
        exit 2
    fi
    exe=$(realpath "$1")
    posix=$(realpath "$2")
    prefix=${CRAWLIX_WINEPREFIX:-$root/build-win/wine}
    wine_session="$root/cmake/wine.sh"
    socket="$name-$$"
    work=$(mktemp -d)
    export WINEPREFIX="$prefix" WINEDEBUG=-all
    trap stop_wine_and_tmux EXIT
    "$wine_session" start "$prefix"
    printf 'set -g status off\nset -g remain-on-exit on\n' >"$work/tmux.conf"
}

stop_wine_and_tmux() {
    tmux -L "$socket" kill-server 2>/dev/null || true
    "$wine_session" stop "$prefix"
    rm -rf "$work"
}

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Waits up to 30 seconds (wine starts slowly on a busy machine) for a pane to show a text.
wait_for() {
    local pane=$1 text=$2
    for _ in $(seq 300); do
        if tmux -L "$socket" capture-pane -p -t "$pane" | grep -qF -- "$text"; then
            return 0
        fi
        sleep 0.1
    done
    tmux -L "$socket" capture-pane -p -t "$pane" >&2 || true
    fail "the $pane pane never showed \"$text\""
}

# A capture as cells: every row's characters, each run under the colours it shows in, with
# blanks at a row's end in the default background dropped. Wine draws light grey on black (the
# console's usual start-up attribute) in the terminal's default colours, so the default
# colours count as light grey (37) on black (40) in both builds.
cells() {
    perl -CSD -ne '
        BEGIN { ($fg, $bg) = (37, 40); }
        chomp;
        my @row;
        while (length) {
            if (s/^\e\[([0-9;]*)m//) {
                for my $p (split /;/, ($1 eq "" ? "0" : $1)) {
                    if ($p == 0) { ($fg, $bg) = (37, 40) }
                    elsif ($p == 39) { $fg = 37 }
                    elsif ($p == 49) { $bg = 40 }
                    elsif (($p >= 30 && $p <= 37) || ($p >= 90 && $p <= 97)) { $fg = $p }
                    elsif (($p >= 40 && $p <= 47) || ($p >= 100 && $p <= 107)) { $bg = $p }
                    else { push @row, ["{$p}", $fg, $bg] }
                }
            } else {
                s/^(.)//s;
                push @row, [$1, $fg, $bg];
            }
        }
        pop @row while @row && $row[-1][0] eq " " && $row[-1][2] == 40;
        my ($line, $colours) = ("", "");
        for my $cell (@row) {
            my $now = "[$cell->[1];$cell->[2]]";
            $line .= $now ne $colours ? $now . $cell->[0] : $cell->[0];
            $colours = $now;
        }
        print "$line\n";
    ' "$1"
}

# Both panes show the text, then the same cells in the same colours. A frame still being drawn
# (or, online, a moment's notice of a late tick) gets up to five looks, half a second apart.
screen() {
    local name=$1 text=$2 pane
    wait_for windows "$text"
    wait_for posix "$text"
    for _ in $(seq 5); do
        sleep 0.3 # the rest of the screen comes in the same frame; let tmux take it all
        for pane in windows posix; do
            tmux -L "$socket" capture-pane -e -p -t "$pane" >"$work/$name.$pane.capture"
            cells "$work/$name.$pane.capture" >"$work/$name.$pane"
        done
        if cmp -s "$work/$name.windows" "$work/$name.posix"; then
            echo "same screen: $name"
            return 0
        fi
        sleep 0.2
    done
    diff "$work/$name.posix" "$work/$name.windows" >&2 || true
    fail "the $name screen differs (above: < POSIX, > Windows; [foreground;background])"
}

# Waits up to 10 seconds for a pane to stop showing a text.
wait_gone() {
    local pane=$1 text=$2
    for _ in $(seq 100); do
        if ! tmux -L "$socket" capture-pane -p -t "$pane" | grep -qF -- "$text"; then
            return 0
        fi
        sleep 0.1
    done
    tmux -L "$socket" capture-pane -p -t "$pane" >&2 || true
    fail "the $pane pane still shows \"$text\""
}
