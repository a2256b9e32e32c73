#!/usr/bin/env bash
# Pictures of the real program for the user guide: starts dtuconf on its
# built-in simulated device under a virtual X server, lets it drive every
# tab and saves them into docs/images/zh/ (Chinese window) and
# docs/images/en/ (English window). Needs a build (scripts/build.sh).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if ! command -v xvfb-run >/dev/null; then
    sudo=""; [[ $(id -u) -ne 0 ]] && sudo="sudo"
    $sudo apt-get install -y -qq --no-install-recommends xvfb xauth >/dev/null
fi
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
for lang in zh en; do
    # A home of its own: the user's settings and logs are not touched.
    XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" xvfb-run -a -s "-screen 0 1280x900x24" \
        "$root/build/src/app/dtuconf" --lang "$lang" --screenshots "$root/docs/images/$lang" \
        --demo-folder "$home/demo-$lang"
done
ls "$root/docs/images/zh" "$root/docs/images/en"
