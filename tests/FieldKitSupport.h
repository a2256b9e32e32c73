#pragma once

// What the window tests share: device folders, reading files back, the
// message boxes shown, and a clean start for every test.
#include "app/Application.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QSettings>
#include <QWidget>

namespace fieldkit {

inline QString readAll(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

// A device folder with the sample device's script and files; lastfile.log
// names `file` when given.
inline QString makeDeviceFolder(const QString &parent, const QString &name, const QString &file = {})
{
    const QString dir = QDir(parent).filePath(name);
    QDir().mkpath(dir);
    for (const char *f : {"script.js", "wl260.txt", "wl260-io.txt"})
        QFile::copy(QStringLiteral(DTU_EXAMPLES "/") + f, QDir(dir).filePath(f));
    // Each folder's script says which folder it is.
    QFile script(QDir(dir).filePath("script.js"));
    script.open(QIODevice::Append);
    script.write(QStringLiteral("\nvar DeviceFolderName = \"%1\";\n").arg(name).toUtf8());
    script.close();
    if (!file.isEmpty()) {
        QFile log(QDir(dir).filePath("lastfile.log"));
        log.open(QIODevice::WriteOnly);
        log.write(QDir(dir).filePath(file).toLocal8Bit());
    }
    return dir;
}

inline int messageBoxes(QWidget *w)
{
    return int(w->findChildren<QMessageBox *>("MessageBox").size());
}

// Names the application; the folder the tests start in.
inline QString startWindowTests()
{
    initApplication();
    return QDir::currentPath();
}

// No settings left from the test before, and the starting folder again.
inline void resetWindowSettings(const QString &startDir)
{
    QSettings(QStringLiteral("dtuconf"), QStringLiteral("dtuconf")).clear();
    QDir::setCurrent(startDir);
}

} // namespace fieldkit
