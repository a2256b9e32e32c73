#!/usr/bin/env bash
# Pictures of the real program for the user guide: starts dtuconf on its
# built-in simulated device under a virtual X server, lets it drive every
# tab and saves them into docs/images/. Needs a build (scripts/build.sh).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if ! command -v xvfb-run >/dev/null; then
    sudo=""; [[ $(id -u) -ne 0 ]] && sudo="sudo"
    $sudo apt-get install -y -qq --no-install-recommends xvfb xauth >/dev/null
fi
demo="$(mktemp -d)"
trap 'rm -rf "$demo"' EXIT
xvfb-run -a -s "-screen 0 1280x900x24" \
    "$root/build/src/app/dtuconf" --screenshots "$root/docs/images" --demo-folder "$demo"
ls "$root/docs/images"
