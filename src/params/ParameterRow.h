#pragma once

#include <QString>

// One row of a parameter list. The hex value keeps its "HEX:" prefix; every
// consumer strips the first four characters.
struct ParameterRow
{
    QString number;      // four hex digits; empty makes a header row
    QString name;
    QString hexValue;    // "HEX:0A1B", or empty before the first value
    QString valueText;   // what the user sees
    QString onList;
    QString onGet;
    QString onSet;
    QString description;

    bool isHeader() const { return number.isEmpty(); }
    // The hex digits without the "HEX:" prefix.
    QString hexDigits() const { return hexValue.mid(4); }
};
