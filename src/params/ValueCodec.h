#pragma once

#include <QString>
#include <QStringList>

// The program's own value conversions, used where a row's expressions name
// the markers GetStr(), GetFloat(), SetStr() and SetFloat().
namespace valuecodec {

// Hex pairs to text, ending before the first zero byte (GBK).
QString decodeHexString(const QString &hex);
// The first four pairs as an IEEE single, most significant byte first,
// with three decimals; missing bytes count 0.
QString decodeHexSingle(const QString &hex);
// A decimal number to the eight hex digits of its IEEE single; false for
// text that is not a number.
bool singleToHex(const QString &text, QString *hex);
// SetStr(): the text's bytes (GBK) as hex pairs.
QString encodeHexString(const QString &text);

// Replaces every "NAN", in any letter case, by "00".
QString replaceNan(QString hex);

} // namespace valuecodec

// A drop-down's choices: the texts shown and, at the same positions, the
// hex values stored for them.
struct ValueList
{
    QStringList texts;
    QStringList values;

    // Parses `[["a","b"],["00","01"]]`; false with a message otherwise.
    static bool parse(const QString &onList, ValueList *list, QString *error);
    // The position whose value, prefixed with "HEX:", equals `hexValue`
    // exactly (letter case counts); -1 when none matches.
    int indexOfFirstHexValue(const QString &hexValue) const;
    int indexOfLastHexValue(const QString &hexValue) const;
};
