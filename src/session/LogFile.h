#pragma once

#include <QDate>
#include <QFile>
#include <QString>

#include <functional>

// A log kept on disk as it is written: every line is appended as UTF-8
// with a millisecond time stamp (control characters written as \xNN, so
// one entry is one line) and handed to the system at once, so a
// crash loses nothing shown before it. A write that fails (a full disk)
// closes the file: the caller says so once and the program goes on.
class LogFile
{
public:
    // Appends to `path` (created when missing); false with the reason.
    bool open(const QString &path, QString *error);
    bool isOpen() const { return m_file.isOpen(); }
    void close() { m_file.close(); }
    QString fileName() const { return m_file.fileName(); }
    // False when the line could not be written; `error` says why.
    bool append(const QString &line, QString *error = nullptr);

private:
    QFile m_file;
};

// The log of every session: one file a day in a folder, old files removed
// beyond an age or a total size. Opened lazily at the first line, so a
// folder that cannot be written costs one message, not a failed start.
struct SessionLogLimits
{
    int maxAgeDays = 30;
    qint64 maxTotalBytes = 100LL * 1024 * 1024;
};

class SessionLog
{
public:
    using Limits = SessionLogLimits;

    explicit SessionLog(const QString &folder, Limits limits = {});
    explicit SessionLog(const QString &folder, Limits limits, std::function<QDate()> today);

    QString folder() const { return m_folder; }
    // The file of `day`: dtuconf-YYYY-MM-DD.log.
    QString fileFor(const QDate &day) const;
    // False once when the line could not be written (the reason in
    // `error`); later lines are dropped in silence until the next day.
    bool append(const QString &line, QString *error = nullptr);
    // Removes the files beyond the limits (never today's).
    void prune();

private:
    QString m_folder;
    Limits m_limits;
    std::function<QDate()> m_today;
    QDate m_day;
    LogFile m_file;
    bool m_failed = false;
};
