#pragma once

#include <QString>

#include <functional>

class Session;

// The control-mode console: device state, signal, version, IMEI and clock.
// Each operation runs one device command and reports through the session
// (dialogue lines, result panel, log). Results: true when the device
// answered as asked.
class ControlConsole
{
public:
    explicit ControlConsole(Session &session) : m_session(session) {}

    // The dialogue line for a state read result; empty for results the
    // console has no line for.
    static QString stateLine(int result);
    // "00-睡眠状态" gives 0; -1 when the text has no number in front.
    static int stateCodeFromEntry(const QString &entry);

    bool readState();
    bool setState(int code);
    bool readSignal();
    bool readVersion();
    bool readImei();
    // "查询DTU版本/IMEI": both reads as one operation.
    bool readVersionAndImei();
    bool readClock();
    bool setClock();

private:
    void say(const QString &line);
    bool reportText(const QByteArray &bytes, const QString &name, const QString &failure);
    Session &m_session;
};

// The maintenance menu: factory defaults and device reset, each confirmed
// through Session::ask. Results are ReplyStatus values; a refused
// confirmation sends nothing and gives 1; no open channel gives PortClosed,
// a busy device ChannelBusy, and neither shows more than its notice.
class MaintenanceCommands
{
public:
    static constexpr int Cancelled = 1;

    explicit MaintenanceCommands(Session &session) : m_session(session) {}
    int restoreDefaults();
    int resetDevice();

private:
    // Channel test, the confirmation captioned "提示", the command, its
    // result text, and the panel's text in the log.
    int confirmed(const QString &question, const QString &operation, const std::function<int()> &command);
    Session &m_session;
};
