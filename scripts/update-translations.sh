#!/usr/bin/env bash
# Collects the window's texts into the translation sources (after texts
# were added or changed), keeping every translation already made. The
# core's texts that the window shows come from the result table and from
# the places that make a shown text out of values.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
lupdate=/usr/lib/qt6/bin/lupdate
"$lupdate" -no-obsolete -locations relative -source-language zh_CN -target-language en \
    "$root/src/app" "$root/src/params/ParameterTable.cpp" "$root/src/params/ParameterComparison.cpp" "$root/src/params/ParameterIo.cpp" "$root/src/protocol/ResultTexts.cpp" \
    "$root/src/session/Session.cpp" "$root/src/session/LogFile.cpp" "$root/src/provision/StationRun.cpp" "$root/src/provision/RecordDelivery.cpp" "$root/src/link/TrafficText.cpp" \
    "$root/src/link/GbkText.cpp" "$root/src/rtu/RtuCsv.cpp" "$root/src/rtu/ModbusFrames.cpp" "$root/src/protocol/TrafficLog.cpp" "$root/src/consoles/TransparentTest.cpp" \
    -ts "$root/translations/dtuconf_en.ts"
