#pragma once

#include <QString>

class ParameterIo;
class ParameterTable;

// "NUMBER=TEXT" edits given outside the window (a command line, a serial
// number table): TEXT goes into the row as the in-place editor takes it,
// "HEX:digits" as it is; a value the editor would refuse is refused with
// the reason, never bent into another value.
namespace parameteredits {

// Why `text` cannot go into row `number` of `list` (empty when it can).
// With `apply`, an acceptable value is stored and the row made pending.
QString edit(ParameterIo &io, ParameterTable &list, const QString &number, const QString &text, bool apply);

// Splits "NUMBER=TEXT"; false when there is no "=" or no number.
bool split(const QString &edit, QString *number, QString *text);

} // namespace parameteredits
