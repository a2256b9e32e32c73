#pragma once

#include "link/HexCodec.h"
#include "protocol/RunState.h"

#include <QString>

// One row of a parameter list. The hex value keeps its "HEX:" prefix; every
// consumer strips the first four characters.
struct ParameterRow
{
    // The device number: written only at the full access level.
    static QString lockedNumber() { return QStringLiteral("0091"); }
    // The polling parameter: a double-click composes its value in the
    // polling window.
    static QString pollingNumber() { return QStringLiteral("0064"); }

    QString number;      // four hex digits; empty makes a header row
    QString name;
    QString hexValue;    // "HEX:0A1B", or empty before the first value
    QString valueText;   // what the user sees
    QString onList;
    QString onGet;
    QString onSet;
    QString description;

    bool isHeader() const { return number.isEmpty(); }
    // Whether a read asks the device for the row: a row numbered 0 ("0000")
    // is listed and written, never read, so no read-back can check it.
    bool isAskedFor() const { return !isHeader() && hex::hexToInt(number.left(4)) > 0; }
    // The hex digits without the "HEX:" prefix.
    QString hexDigits() const { return hexValue.mid(4); }
    // Whether the row may not be written (nor edited) at `level`.
    bool isLockedAt(AccessLevel level) const { return number == lockedNumber() && level < AccessLevel::Full; }
};
