/*
 * Each setting is read and written through a fresh QSettings made in each call, all under the same
 * owner and application name, so a getter sees whatever a setter stored before it. Defaults come
 * from the value calls: auto-reconnect off, interval 0, turnaround -1 and the session log on. The
 * send history and the recent folders are kept newest first and cut to their caps.
 */
#include "AppSettings.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace settings {

namespace {
// ~/.config/dtuconf/dtuconf.conf
const QString Owner = QStringLiteral("dtuconf");
} // namespace

QByteArray windowGeometry()
{
    return QSettings(Owner, Owner).value(QStringLiteral("window/geometry")).toByteArray();
}

void setWindowGeometry(const QByteArray &geometry)
{
    QSettings(Owner, Owner).setValue(QStringLiteral("window/geometry"), geometry);
}

PortChoice port()
{
    QSettings s(Owner, Owner);
    return {s.value(QStringLiteral("port/name")).toString(), s.value(QStringLiteral("port/baud")).toString(),
            s.value(QStringLiteral("port/format")).toString()};
}

void setPort(const PortChoice &choice)
{
    QSettings s(Owner, Owner);
    s.setValue(QStringLiteral("port/name"), choice.name);
    s.setValue(QStringLiteral("port/baud"), choice.baud);
    s.setValue(QStringLiteral("port/format"), choice.format);
}

bool autoReconnect()
{
    return QSettings(Owner, Owner).value(QStringLiteral("port/autoReconnect"), false).toBool();
}

void setAutoReconnect(bool on)
{
    QSettings(Owner, Owner).setValue(QStringLiteral("port/autoReconnect"), on);
}

int sendIntervalMs()
{
    return QSettings(Owner, Owner).value(QStringLiteral("transparent/intervalMs"), 0).toInt();
}

void setSendIntervalMs(int ms)
{
    QSettings(Owner, Owner).setValue(QStringLiteral("transparent/intervalMs"), ms);
}

int rtuTurnaroundMs()
{
    return QSettings(Owner, Owner).value(QStringLiteral("rtu/turnaroundMs"), -1).toInt();
}

void setRtuTurnaroundMs(int ms)
{
    QSettings(Owner, Owner).setValue(QStringLiteral("rtu/turnaroundMs"), ms);
}

QVector<HistoryEntry> sendHistory()
{
    QSettings s(Owner, Owner);
    QVector<HistoryEntry> history;
    const int n = s.beginReadArray(QStringLiteral("transparent/history"));
    // Reading stops at MaxHistory even when the stored array is longer, and empty texts are
    // skipped, so the result can hold fewer than n entries.
    for (int i = 0; i < n && history.size() < MaxHistory; ++i) {
        s.setArrayIndex(i);
        const QString text = s.value(QStringLiteral("text")).toString();
        if (!text.isEmpty())
            history.append({text, s.value(QStringLiteral("hex")).toBool()});
    }
    s.endArray();
    return history;
}

QVector<HistoryEntry> rememberSend(const HistoryEntry &entry)
{
    QVector<HistoryEntry> history = sendHistory();
    // Any earlier copy with the same text and hex flag is dropped before the prepend, so the entry
    // appears once; for example, resending the 5th of 20 entries keeps 20 entries, with that one
    // first.
    history.removeAll(entry);
    history.prepend(entry);
    history.resize(std::min<qsizetype>(history.size(), MaxHistory));
    QSettings s(Owner, Owner);
    // Clearing the group first drops stale items when the new array is shorter than the stored
    // one.
    s.remove(QStringLiteral("transparent/history"));
    s.beginWriteArray(QStringLiteral("transparent/history"), int(history.size()));
    for (int i = 0; i < history.size(); ++i) {
        s.setArrayIndex(i);
        s.setValue(QStringLiteral("text"), history[i].text);
        s.setValue(QStringLiteral("hex"), history[i].hex);
    }
    s.endArray();
    return history;
}

bool sessionLogEnabled()
{
    return QSettings(Owner, Owner).value(QStringLiteral("log/enabled"), true).toBool();
}

void setSessionLogEnabled(bool on)
{
    QSettings(Owner, Owner).setValue(QStringLiteral("log/enabled"), on);
}

QString sessionLogFolder()
{
    // This is not a stored value: it is built from the platform's app-local data folder on each
    // call.
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/logs");
}

QString language()
{
    return QSettings(Owner, Owner).value(QStringLiteral("ui/language")).toString();
}

void setLanguage(const QString &code)
{
    QSettings(Owner, Owner).setValue(QStringLiteral("ui/language"), code);
}

QStringList recentFolders()
{
    return QSettings(Owner, Owner).value(QStringLiteral("folders/recent")).toStringList();
}

QString lastFolder()
{
    // Gives an empty string when no folder has been remembered yet.
    return recentFolders().value(0);
}

void rememberFolder(const QString &folder)
{
    // The folder is stored as an absolute path, so relative and absolute spellings of the same
    // folder become one entry.
    const QString path = QDir(folder).absolutePath();
    QStringList recent = recentFolders();
    recent.removeAll(path);
    recent.prepend(path);
    while (recent.size() > MaxRecentFolders)
        recent.removeLast();
    QSettings(Owner, Owner).setValue(QStringLiteral("folders/recent"), recent);
}

} // namespace settings
