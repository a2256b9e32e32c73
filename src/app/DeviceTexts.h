#pragma once

#include "protocol/ResultTexts.h"

#include <QString>

// Texts of the core library as the window shows them, in the window's
// language. The log keeps the core's own words: files, tests and dtuctl
// compare them.

// A fixed text (a question, a caption, a message): translated when known.
QString shownText(const QString &coreText);
// The result panel: translated by the result's key.
QString shownResult(const QString &coreText, const ResultKey &key);
