#!/usr/bin/env bash
# Installs what is needed, builds, and starts the desktop program in a
# working folder of its own that holds the sample device (script.js and
# parameter files). Your own files are never touched: the folder is
# ${XDG_DATA_HOME:-~/.local/share}/dtuconf/sample and is filled only once.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh"

work="${XDG_DATA_HOME:-$HOME/.local/share}/dtuconf/sample"
mkdir -p "$work"
for f in "$root"/examples/*; do
    [[ -e "$work/$(basename "$f")" ]] || cp "$f" "$work/"
done
cd "$work"
exec "$root/build/src/app/dtuconf" "$@"
