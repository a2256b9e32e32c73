#pragma once

#include <QString>

// The two access codes of the log panel. Only their SHA-256 digests are kept
// in the program, so the codes cannot be read out of the binary.
namespace accesscodes {

// 2 for the first code, 1 for the second, 0 for any other text.
int levelFor(const QString &typed);

} // namespace accesscodes
