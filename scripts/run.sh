#!/usr/bin/env bash
# Installs what is needed, builds, and starts the desktop program on its
# built-in simulated device (dtuconf --demo). The demonstration works in a
# folder of its own (~/.local/share/dtuconf/demo): your files are not
# touched. Extra arguments go to dtuconf.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
    echo "run.sh: built, but no display was found (DISPLAY and WAYLAND_DISPLAY are unset), so the window cannot open." >&2
    echo "  Start it from a desktop session, over SSH with X forwarding (ssh -X), or on a virtual display:" >&2
    echo "    xvfb-run $root/build/src/app/dtuconf --demo" >&2
    echo '  Or try the command-line front end against the simulated device: see docs/guide.en.md, "Trying it with dtusim".' >&2
    exit 1
fi
exec "$root/build/src/app/dtuconf" --demo "$@"
