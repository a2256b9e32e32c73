#include "session/LogFile.h"

#include "link/TrafficText.h"

#include <QCoreApplication>

#include <QDateTime>
#include <QDir>

bool LogFile::open(const QString &path, QString *error)
{
    m_file.close();
    m_file.setFileName(path);
    if (m_file.open(QIODevice::WriteOnly | QIODevice::Append))
        return true;
    if (error)
        *error = path + QStringLiteral(": ") + m_file.errorString();
    return false;
}

bool LogFile::append(const QString &line, QString *error)
{
    if (!m_file.isOpen())
        return false;
    // A device's bytes can hold anything: a line break of its own would
    // start a line without a time stamp, a NUL makes the file "binary".
    const QString shown = traffictext::escapeControls(line, true);
    const QByteArray text = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz ")).toUtf8()
                            + shown.toUtf8() + '\n';
    if (m_file.write(text) == text.size() && m_file.flush())
        return true;
    if (error)
        *error = m_file.fileName() + QStringLiteral(": ") + m_file.errorString();
    m_file.close();
    return false;
}

SessionLog::SessionLog(const QString &folder, Limits limits)
    : SessionLog(folder, limits, [] { return QDate::currentDate(); })
{
}

SessionLog::SessionLog(const QString &folder, Limits limits, std::function<QDate()> today)
    : m_folder(folder), m_limits(limits), m_today(std::move(today))
{
}

QString SessionLog::fileFor(const QDate &day) const
{
    return QDir(m_folder).filePath(day.toString(QStringLiteral("'dtuconf-'yyyy-MM-dd'.log'")));
}

bool SessionLog::append(const QString &line, QString *error)
{
    const QDate today = m_today();
    if (today != m_day) {
        m_day = today;
        m_failed = false;
        QString reason;
        if (!QDir().mkpath(m_folder))
            reason = QCoreApplication::translate("DeviceTexts", "%1: 无法创建文件夹").arg(m_folder);
        else if (m_file.open(fileFor(today), &reason))
            prune();
        if (!reason.isEmpty()) {
            m_failed = true;
            if (error)
                *error = reason;
            return false;
        }
    }
    if (m_failed)
        return true; // said once already
    if (m_file.append(line, error))
        return true;
    m_failed = true;
    return false;
}

void SessionLog::prune()
{
    QDir dir(m_folder);
    const QFileInfoList files = dir.entryInfoList({QStringLiteral("dtuconf-????-??-??.log")}, QDir::Files, QDir::Name);
    const QString current = fileFor(m_day);
    const QDate oldest = m_day.addDays(-m_limits.maxAgeDays);
    qint64 total = 0;
    // Newest first: the size limit removes the oldest files.
    for (auto it = files.crbegin(); it != files.crend(); ++it) {
        const QDate day = QDate::fromString(it->fileName().mid(8, 10), QStringLiteral("yyyy-MM-dd"));
        const bool isCurrent = it->absoluteFilePath() == QFileInfo(current).absoluteFilePath();
        total += it->size();
        if (!isCurrent && ((day.isValid() && day < oldest) || total > m_limits.maxTotalBytes))
            QFile::remove(it->absoluteFilePath());
    }
}
