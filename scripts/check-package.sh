#!/usr/bin/env bash
# Checks the installation and the Debian package made from a build:
#   scripts/check-package.sh BUILD_DIR
# The install tree and the .deb must hold the three programs, the sample
# device, the desktop entry, the icon and the guide; the programs unpacked
# from the .deb must start (the desktop program runs its demonstration
# offscreen and pictures every tab).
set -euo pipefail
build="$(cd "${1:?usage: check-package.sh BUILD_DIR}" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

expected=(
  usr/bin/dtuconf usr/bin/dtuctl usr/bin/dtusim
  usr/share/dtuconf/examples/script.js usr/share/dtuconf/examples/wl260.txt usr/share/dtuconf/examples/wl260-io.txt
  usr/share/applications/dtuconf.desktop usr/share/icons/hicolor/scalable/apps/dtuconf.svg
  usr/share/doc/dtu-configurator/README.md usr/share/doc/dtu-configurator/guide.en.md
  usr/share/doc/dtu-configurator/guide.zh.md
)
check_tree() { # ROOT WHAT
  local missing=0
  for f in "${expected[@]}"; do
    if [[ ! -e "$1/$f" ]]; then echo "missing from $2: $f"; missing=1; fi
  done
  return $missing
}

# 1. cmake --install
DESTDIR="$work/install" cmake --install "$build" --prefix /usr >/dev/null
check_tree "$work/install" "the install tree"

# 2. the .deb
(cd "$build" && cpack -G DEB -B "$work/deb" >/dev/null)
deb=$(ls "$work"/deb/*.deb)
dpkg-deb -x "$deb" "$work/unpacked"
check_tree "$work/unpacked" "the .deb"
depends=$(dpkg-deb -f "$deb" Depends)
for d in libqt6widgets6 libqt6serialport6 libqt6qml6 qt6-qpa-plugins fonts-wqy-microhei; do
  [[ "$depends" == *"$d"* ]] || { echo "the .deb does not depend on $d: $depends"; exit 1; }
done
# Its dependencies resolve on this system (a dry run of installing it).
if apt-get install -s "$deb" >"$work/apt.log" 2>&1; then
  grep -q "^Inst dtu-configurator" "$work/apt.log" || { cat "$work/apt.log"; exit 1; }
elif grep -q "not installable\|unmet dependencies" "$work/apt.log"; then
  cat "$work/apt.log"; exit 1
fi

# 3. the unpacked programs run
bin="$work/unpacked/usr/bin"
"$bin/dtuctl" --version | grep -q '^dtuctl '
"$bin/dtusim" --version | grep -q '^dtusim '
"$bin/dtuconf" --version | grep -q '^dtuconf '
QT_QPA_PLATFORM=offscreen timeout 60 "$bin/dtuconf" --screenshots "$work/shots" --demo-folder "$work/demo"
for tab in 1-parameters 2-transparent 3-control 4-interface 5-rtu; do
  [[ -s "$work/shots/$tab.png" ]] || { echo "the installed program did not show $tab"; exit 1; }
done
echo "package check passed: $(basename "$deb")"
