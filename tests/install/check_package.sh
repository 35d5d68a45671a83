#!/bin/sh
# Installs the program's .deb as a user would, with apt, into a clean Debian root made for the
# purpose (debootstrap, nothing but the base system), and starts it there on an X display: the
# package must name everything the program needs to start.
# Needs root (debootstrap and chroot) and Debian's package archive.
# Usage: check_package.sh <build folder>
set -eu
build=$(cd "$1" && pwd)
if [ "$(id -u)" -ne 0 ]; then
    echo "needs root: a Debian root is made and entered"
    exit 77
fi
# The archive this machine installs from, so that a mirror or proxy of its own is used too.
mirror=$(sed -n 's/^URIs: *\([^ ]*\/debian\/\?\)$/\1/p' /etc/apt/sources.list.d/debian.sources \
    2>/dev/null | head -n 1)
mirror=${mirror:-http://deb.debian.org/debian}

work=$(mktemp -d)
root="$work/root"
display=""
xvfb=""
mounted=""
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    for point in $mounted; do
        umount -l "$point" 2>/dev/null || true
    done
    # Nothing of the machine may still be reachable through the root when it is removed.
    if grep -q " $work/" /proc/mounts; then
        echo "left in place, still mounted: $work"
    else
        rm -rf "$work"
    fi
}
trap cleanup EXIT

(cd "$build" && cpack -G DEB -B "$work/package" >/dev/null)
deb=$(ls "$work"/package/mervantic_*.deb)
echo "package: $(basename "$deb"), depends: $(dpkg-deb -f "$deb" Depends)"

debootstrap --variant=minbase bookworm "$root" "$mirror" >"$work/debootstrap.log" 2>&1 || {
    tail -n 20 "$work/debootstrap.log"
    exit 1
}
cp "$deb" "$root/tmp/"
mount -t proc proc "$root/proc"
mounted="$root/proc"
chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
# Recommends left out: what the package depends on alone must start the program.
chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "/tmp/$(basename "$deb")" >"$work/install.log" 2>&1 || {
    tail -n 20 "$work/install.log"
    exit 1
}

# The X server runs outside; its socket is seen inside through a bind mount.
number=$(( $$ % 400 + 100 ))
while [ -e "/tmp/.X11-unix/X$number" ]; do number=$((number + 1)); done
Xvfb ":$number" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
display=":$number"
mkdir -p "$root/tmp/.X11-unix"
mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
mounted="$root/tmp/.X11-unix $mounted"
tries=0
until [ -e "/tmp/.X11-unix/X$number" ]; do
    tries=$((tries + 1))
    [ "$tries" -gt 100 ] && { echo "Xvfb did not start"; exit 1; }
    sleep 0.1
done

version=$(chroot "$root" env -u DISPLAY mervantic --version)
case "$version" in
    "Mervantic "[0-9]*) ;;
    *) echo "--version said: $version"; exit 1 ;;
esac

chroot "$root" sh -c "useradd -m user && mkdir -p /run/user/user && chown user /run/user/user \
    && chmod 700 /run/user/user"
# The environment it needs, whatever the one running the test holds (su keeps most of it): the
# X display, on X.
chroot "$root" su user -c "env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb DISPLAY=$display \
    XDG_RUNTIME_DIR=/run/user/user mervantic" \
    >"$work/run.log" 2>&1 &
program=$!
# Its window appears on the display.
tries=0
until xwininfo -display "$display" -name "Mervantic email" 2>/dev/null | grep -q IsViewable; do
    tries=$((tries + 1))
    if [ "$tries" -gt 150 ] || ! kill -0 "$program" 2>/dev/null; then
        echo "the installed program showed no window:"
        cat "$work/run.log"
        exit 1
    fi
    sleep 0.1
done
xwininfo -display "$display" -root -tree | grep '"Mervantic email"'
echo "what it said:"
cat "$work/run.log"
# Closed as a logout closes it; only the one inside the root, not another the machine runs.
for pid in $(pgrep -x mervantic); do
    [ "$(readlink "/proc/$pid/root")" = "$root" ] && kill -TERM "$pid"
done
wait "$program" || true
# Its first start made the user's settings from the installed template.
if [ ! -s "$root/home/user/.local/share/Mervantic/mervantic.ini" ]; then
    echo "the installed program made no settings file:"
    cat "$work/run.log"
    exit 1
fi
echo "installed by apt into a clean Debian root and started there"
