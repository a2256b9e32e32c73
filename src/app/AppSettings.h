#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

// What the window remembers between runs, in one place (QSettings, per
// user): the window's geometry, the port and its settings, the transparent
// test's interval and history, the session log switch, the language and
// the device folders.
namespace settings {

struct HistoryEntry
{
    QString text;
    bool hex = false;
    bool operator==(const HistoryEntry &o) const { return text == o.text && hex == o.hex; }
};

constexpr int MaxHistory = 20;
// Longer inputs (a pasted file) are sent but not kept.
constexpr int MaxHistoryText = 4096;
constexpr int MaxRecentFolders = 10;

QByteArray windowGeometry();
void setWindowGeometry(const QByteArray &geometry);

struct PortChoice
{
    QString name, baud, format;
};
PortChoice port();
void setPort(const PortChoice &choice);
bool autoReconnect();
void setAutoReconnect(bool on);

int sendIntervalMs();
void setSendIntervalMs(int ms);
QVector<HistoryEntry> sendHistory();
// Puts `entry` first (once), keeping the newest MaxHistory.
QVector<HistoryEntry> rememberSend(const HistoryEntry &entry);

// How long the Modbus slave may take to start its reply; -1 when never set.
int rtuTurnaroundMs();
void setRtuTurnaroundMs(int ms);

bool sessionLogEnabled();
void setSessionLogEnabled(bool on);
// The folder of the daily session logs.
QString sessionLogFolder();

// "zh" or "en"; empty: follow the system.
QString language();
void setLanguage(const QString &code);

// Device folders, the most recent first.
QStringList recentFolders();
QString lastFolder();
// Puts `folder` first in the recent list and makes it the last one used.
void rememberFolder(const QString &folder);

} // namespace settings
