#!/usr/bin/env bash
# Collects the window's texts into the translation sources (after texts
# were added or changed), keeping every translation already made.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
lupdate=/usr/lib/qt6/bin/lupdate
"$lupdate" -no-obsolete -locations relative -source-language zh_CN -target-language en \
    "$root/src/app" "$root/src/params/ParameterTable.cpp" -ts "$root/translations/dtuconf_en.ts"
