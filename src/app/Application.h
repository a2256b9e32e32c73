#pragma once

#include <QString>

// Names the application: the program name and its version. Called once,
// right after the QApplication is created.
void initApplication();

// "参数配置程序": the program's title, in message boxes and in front of a
// device's title in the window caption. It is not the display name Qt
// would append to every window caption.
QString programTitle();

// Installs the window's language: "en" for English, "zh" for the Chinese
// the program is written in (Qt's own dialogs and buttons in Chinese too),
// empty to follow the system (English on an English system, Chinese
// otherwise). Returns the language installed.
QString installTranslations(const QString &language);
// The language installed last ("zh" before any).
QString installedLanguage();

// Where a file dialog opens: the loaded parameter file's folder, or the
// device folder.
QString fileDialogFolder(const QString &loadedFile);

// Why the window cannot be shown here (no display: a session over SSH, a
// server), with what to do instead; empty when a display or another Qt
// platform is set.
QString missingDisplay();
