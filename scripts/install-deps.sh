#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run.
# Quick and silent when everything is already present; refreshes the package
# lists only when something has to be installed.
set -euo pipefail

PACKAGES=(
  # toolchain (lld links the large test programs in a third of the time of the default linker)
  build-essential cmake ninja-build pkg-config ccache lld
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev
  # GUI and runtime
  qt6-base-dev qt6-base-dev-tools libqt6sql6 libgl-dev fonts-noto-cjk xvfb xauth
  # Qt's own texts (file dialog, context menus, standard buttons) in Japanese
  qt6-translations-l10n
  # the parent program's window link (X11 client messages)
  libx11-dev
  # database: client API, embedded engine, server, tools (gbak, isql-fb)
  firebird-dev libfbclient2 firebird3.0-server-core firebird3.0-server firebird3.0-utils
  # formats, code pages, networking, crypto, images
  libicu-dev libxml2-dev libzip-dev zlib1g-dev libcurl4-openssl-dev libssl-dev libjpeg62-turbo-dev
  # printing: pictures in Windows metafile form (WMF, EMF) turned into SVG, which Qt SVG draws
  libwmf-dev libemf2svg-dev qt6-svg-dev
  # printing: Japanese faces for the Windows font names of print data, a CUPS scheduler with a
  # PDF queue for the printer tests, poppler to read printed PDF files back, and zbar to read
  # printed JAN bar codes back
  fonts-ipafont-mincho fonts-ipafont-gothic cups-daemon cups-client printer-driver-cups-pdf poppler-utils
  zbar-tools
  # data communication tests: an FTP server started by the fixture, 7-Zip to check the AES archives
  python3-pyftpdlib 7zip
  # the rights tests: a small FAT file system through the user-space driver, which keeps no rights
  dosfstools fusefat
  # the held-data-set tests: two network namespaces of their own joined by a link (ip) and the
  # server side's TCP keepalive (sysctl)
  iproute2 procps
  # the Python scripts: the glossary check and the depreciation rate-table generator
  python3
  # checks by hand of a window under Xvfb: driving it and taking screenshots
  xdotool imagemagick openbox
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# The server package asks for a SYSDBA password through debconf; the project never
# uses the system-wide server (tests start their own), so leave it unconfigured.
echo "firebird3.0-server shared/firebird/enabled boolean false" | $SUDO debconf-set-selections 2>/dev/null || true
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
