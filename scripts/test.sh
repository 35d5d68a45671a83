#!/usr/bin/env bash
# Builds Mervantic with its tests (warnings are errors) and runs every test. The tests start
# their own Dovecot POP3 servers, X servers, Wayland compositor, sound server and message buses;
# nothing needs to be running.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
install_missing "${BUILD_PACKAGES[@]}" "${DESKTOP_PACKAGES[@]}" libgtest-dev libgmock-dev \
    libbenchmark-dev dovecot-core dovecot-pop3d dovecot-imapd openssl ca-certificates tzdata xvfb xauth \
    libxcb1-dev twm desktop-file-utils pulseaudio pulseaudio-utils gsettings-desktop-schemas \
    weston dbus libatspi2.0-dev at-spi2-core gnome-keyring libsecret-tools chromium dpkg-dev \
    libglib2.0-bin \
    appstream dnsmasq-base debootstrap x11-utils libssl-dev lintian cyrus-common sasl2-bin
# The second IMAP server of the tests is Cyrus. Debian will not install its imapd beside Dovecot's
# (both are the system's imap-server): its package is unpacked under the build folder instead.
if [ ! -x build/dev/cyrus-imapd/usr/lib/cyrus/bin/imapd ]; then
    mkdir -p build/dev/cyrus-imapd
    # The version of the cyrus-common installed; the package lists may be older than the archive:
    # read again once when the download fails.
    cyrus="cyrus-imapd=$(dpkg-query -W -f='${Version}' cyrus-common)"
    (cd build/dev && { apt-get download -qq "$cyrus" 2>/dev/null ||
        { apt-get update -qq && apt-get download -qq "$cyrus" 2>/dev/null; }; } &&
        dpkg-deb -x cyrus-imapd_*.deb cyrus-imapd && rm -f cyrus-imapd_*.deb)
fi
# The OAuth2 tests' provider and browser driver come from the npm registry, run with Node.js.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    install_missing nodejs npm
fi
npm ci --prefix tests/support/oauth --no-audit --no-fund --loglevel=error
cmake --preset dev
cmake --build --preset dev
ctest --preset dev --parallel 2
