#pragma once

#include <QFile>
#include <QString>

// A log kept on disk as it is written: every line is appended as UTF-8 and
// handed to the system at once, so a crash loses nothing shown before it.
class LogFile
{
public:
    // Appends to `path` (created when missing); false with the reason.
    bool open(const QString &path, QString *error);
    bool isOpen() const { return m_file.isOpen(); }
    void append(const QString &line);

private:
    QFile m_file;
};
