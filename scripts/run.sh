#!/usr/bin/env bash
# Installs what is needed, builds, and starts the desktop program on its
# built-in simulated device (dtuconf --demo). The demonstration works in a
# folder of its own (~/.local/share/dtuconf/demo): your files are not
# touched. Extra arguments go to dtuconf.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
exec "$root/build/src/app/dtuconf" --demo "$@"
