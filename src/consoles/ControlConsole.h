#pragma once

#include "protocol/ResultTexts.h"

#include <QString>

class DeviceProtocol;
class Reporter;

// The control-mode console: device state, signal, version, IMEI and clock.
// Each operation runs one device command and reports through the reporter
// (dialogue lines, result panel, log). Results: true when the device
// answered as asked.
class ControlConsole
{
public:
    ControlConsole(DeviceProtocol &protocol, Reporter &reporter) : m_protocol(protocol), m_reporter(reporter) {}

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
    // Says what a text read came to; returns its status.
    int reportText(const QByteArray &bytes, int status, Operation operation, const QString &name);
    int versionRead();
    int imeiRead();
    DeviceProtocol &m_protocol;
    Reporter &m_reporter;
};
