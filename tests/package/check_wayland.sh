#!/usr/bin/env bash
# Starts the installed program on a Wayland compositor, a headless Weston
# with a runtime folder of its own, as on a Wayland session without X: the
# window comes up as a toplevel with the desktop entry's app id and the
# program's title, is configured and drawn, and the program ends cleanly on
# SIGTERM. A message box shown at start-up comes up the same way under its
# own title. Exits 77 (skipped) only when Weston itself cannot run here.
# Usage: check_wayland.sh <build folder>
set -euo pipefail
build=$1
scratch=$(mktemp -d)
weston_pid=
cleanup() {
    if [ -n "$weston_pid" ]; then
        kill "$weston_pid" 2> /dev/null || true
        wait "$weston_pid" 2> /dev/null || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

command -v weston > /dev/null || fail "weston is not installed (scripts/test installs it)"
dpkg-query -W -f='${Status}' qt6-wayland 2> /dev/null | grep -q 'install ok installed' \
    || fail "qt6-wayland is not installed (scripts/test installs it)"

cmake --install "$build" --prefix "$scratch/root/usr" > /dev/null
program="$scratch/root/usr/bin/pictavia"
# The app id a compositor matches with the desktop entry: the entry's name.
entries=("$scratch"/root/usr/share/applications/*.desktop)
[ ${#entries[@]} -eq 1 ] || fail "not one desktop entry is installed"
app_id=$(basename "${entries[0]}" .desktop)

runtime="$scratch/runtime"
mkdir -m 700 "$runtime"
socket=pictavia-test
XDG_RUNTIME_DIR="$runtime" weston --backend=headless-backend.so --socket="$socket" \
    --idle-time=0 --no-config > "$scratch/weston.log" 2>&1 &
weston_pid=$!
for _ in $(seq 300); do
    [ -S "$runtime/$socket" ] && break
    kill -0 "$weston_pid" 2> /dev/null || break
    sleep 0.1
done
if [ ! -S "$runtime/$socket" ]; then
    echo "SKIP: Weston cannot run in this environment, so the program was not tried on Wayland."
    echo "Weston said:"
    cat "$scratch/weston.log"
    exit 77
fi
echo "headless Weston runs on $runtime/$socket"

# Whether the client's protocol log shows a toplevel titled $2 with the app id
# of the desktop entry, configured (its configure acknowledged) and given a buffer.
shown() {
    local log=$1 title=$2 toplevel xdg_surface surface
    toplevel=$(sed -n "s/.*-> \(xdg_toplevel@[0-9]*\)\.set_title(\"$title\")\$/\1/p" "$log" | head -n 1)
    [ -n "$toplevel" ] || return 1
    grep -qF -- "-> $toplevel.set_app_id(\"$app_id\")" "$log" || return 1
    xdg_surface=$(sed -n "s/.*-> \(xdg_surface@[0-9]*\)\.get_toplevel(new id $toplevel)\$/\1/p" "$log" \
        | head -n 1)
    [ -n "$xdg_surface" ] || return 1
    surface=$(sed -n "s/.*get_xdg_surface(new id $xdg_surface, \(wl_surface@[0-9]*\))\$/\1/p" "$log" \
        | head -n 1)
    [ -n "$surface" ] || return 1
    grep -qF -- "-> $xdg_surface.ack_configure(" "$log" || return 1
    grep -qF -- "-> $surface.attach(wl_buffer@" "$log"
}

# try <name> <title>: starts the installed program with the settings folder
# $scratch/<name>, waits until a window titled <title> is shown (at most a
# minute), then ends the program with SIGTERM, as a session's end does.
try() {
    local name=$1 title=$2 log="$scratch/$1.log" pid status=0
    mkdir -p "$scratch/$name/home/Desktop"
    env -u DISPLAY HOME="$scratch/$name/home" XDG_CONFIG_HOME="$scratch/$name/config" \
        XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland \
        WAYLAND_DEBUG=client "$program" 2> "$log" &
    pid=$!
    for _ in $(seq 600); do
        shown "$log" "$title" && break
        kill -0 "$pid" 2> /dev/null || break
        sleep 0.1
    done
    if ! shown "$log" "$title"; then
        kill "$pid" 2> /dev/null || true
        wait "$pid" || true
        grep -v '^\[' "$log" >&2 || true
        fail "$name: no window titled '$title' with the app id '$app_id' was shown on Wayland"
    fi
    kill -TERM "$pid"
    wait "$pid" || status=$?
    [ "$status" -eq 0 ] || { grep -v '^\[' "$log" >&2 || true; fail "$name: ended with $status"; }
    echo "$name: '$title' shown as app id $app_id, ended cleanly"
}

try window Pictavia
# A stored compression the list cannot take: the error report comes up at
# start-up, before the window.
mkdir -p "$scratch/report/config/Quillmere"
printf '[Pictavia]\nCombo1=99\n' > "$scratch/report/config/Quillmere/Quillmere.conf"
try report "Application Error"
grep -q -- '-> xdg_toplevel@[0-9]*\.set_max_size([1-9]' "$scratch/report.log" \
    || fail "the message box is not of a fixed size"
echo "shown on Wayland"
