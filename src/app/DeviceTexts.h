#pragma once

#include <QString>

// A text of the core library (a status, a result, a message) as the
// window shows it: in the window's language where it is one of the known
// texts. The log keeps the core's own words: files, tests and dtuctl
// compare them.
QString shownText(const QString &coreText);
