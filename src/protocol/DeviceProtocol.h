#pragma once

#include "protocol/CommandFrame.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

class Session;

// How long each kind of reply may take to start. Front ends and tests
// shorten them; the defaults are what real devices need.
struct ReplyTimeouts
{
    int acknowledge = 9000;   // acknowledgements and data replies
    int signalQuality = 10000;
    int workMode = 500;       // one attempt of the work-mode switch
    int commandWindow = 40000;
    int continuationPolls = 40; // empty 10 ms polls that end a reply

    // One value for every first-byte timeout but the work-mode one.
    void overrideReplyTimeout(int ms) { acknowledge = signalQuality = commandWindow = ms; }
};

// The device commands: frames out, replies in, one exchange at a time.
// A reply wait runs a local event loop stepped every 10 ms, so the window
// stays responsive and timers keep running; the receive pump is held for
// the whole wait so it never takes a reply.
class DeviceProtocol
{
public:
    static constexpr int WorkModeAttempts = 40;
    static constexpr char WorkModePassPhrase[] = "QARNIVOLTEMBU";

    explicit DeviceProtocol(Session &session);

    ReplyTimeouts timeouts;

    // True while a reply wait is in progress.
    bool isBusy() const { return m_busy; }
    // For exchanges that wait in their own way (the Modbus read window):
    // false when another exchange holds the channel.
    bool claimChannel();
    void releaseChannel() { m_busy = false; }

    // Frame with the script's prefix (asked anew for every frame). Traced
    // at access level 1. False when the script fails; the message has then
    // been shown.
    bool buildCommandFrame(quint16 code, const QByteArray &data, QByteArray *frame);
    QByteArray framePrefix() const { return m_framePrefix; }

    QByteArray waitForReply(int timeoutMs);

    // Catalogue. Results are ReplyStatus values (or the byte read).
    void sendRaw(const QByteArray &bytes);
    int readDeviceStatus();
    int setDeviceStatus(int state);
    int readSignalQuality();
    int resetDevice();
    // Empty on failure (an empty reply counts as failure too).
    QByteArray readVersion();
    QByteArray readImei();
    QByteArray readDeviceClock();
    int setDeviceClock(const QDateTime &now = QDateTime::currentDateTime());
    static QString clockText(const QDateTime &when);
    // The raw reply to a parameter read request; empty when nothing came.
    QByteArray requestParameter(const QByteArray &numbers, int *status = nullptr);
    void selectChannel(int channel);
    int switchWorkMode(int mode);

    // Parameter writes and factory defaults.
    int sendParameterCommand(quint16 code, const QByteArray &data);
    int restoreDefaults();
    int writeParameter(const QString &number, const QString &value);

    // The command code the script gives for `name`; false when the script
    // fails (the message has then been shown).
    bool scriptCode(const QString &name, quint16 *code);

private:
    // Starts one exchange; false (with a notice) while another is running.
    bool beginExchange();
    // A command whose code the script names, acknowledged or answered with
    // one byte.
    int scriptedAck(const QString &name, const QByteArray &data);
    int scriptedByte(const QString &name, quint16 replyCode, int timeoutMs, const QString &wrongCodeText);
    int exchangeAck(quint16 code, const QByteArray &data);
    QByteArray exchangeData(quint16 code, bool afterPrefix);
    int exchangeByte(quint16 code, quint16 replyCode, int timeoutMs, const QString &wrongCodeText);

    Session &m_session;
    QByteArray m_framePrefix;
    bool m_busy = false;
};
