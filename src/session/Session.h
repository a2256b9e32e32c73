#pragma once

#include "link/DeviceChannel.h"
#include "link/GbkText.h"
#include "link/ReceivePump.h"
#include "script/ScriptHost.h"

#include <QObject>
#include <QStringList>

// The run-time state of one configuration session and the device link,
// script host and pump it owns. Front ends (the window, the command-line
// tool, tests) hold one Session and show what its signals say.
class Session : public QObject
{
    Q_OBJECT
public:
    explicit Session(QObject *parent = nullptr);

    DeviceChannel &channel() { return m_channel; }
    ScriptHost &script() { return m_script; }
    ReceivePump &pump() { return m_pump; }

    // Run-time state. ReceiveRoute: 0 the transparent-test dialogue gets
    // unsolicited bytes, 1 nobody. AccessLevel: 0 before any channel was
    // opened, 1 normal (traffic traced), 2 after the first access code.
    int receiveRoute = 0;
    int accessLevel = 0;
    bool accessCodeAccepted = false;
    bool altCodeFamily = false;
    int mainChannel = 0;
    int activeChannel = 0;
    bool shutdownRequested = false;
    QStringList pendingChanges;
    int slaveAddress = 1;
    bool checksumMask = true;
    // True while the loaded configuration has an interface parameter list.
    bool interfaceListShown = false;
    // Whether received data are also shown as hex in the dialogue.
    bool showHex = false;

    // Loads the device script; false with a message naming the file when
    // it cannot be read (start-up goes on without it).
    bool loadScriptFile(const QString &path, QString *error);

    // The serial open/close button and every change of the baud or format
    // box. The texts are those of the boxes.
    void toggleSerialPort(const QString &portName, const QString &baudText, const QString &formatText);

    void connectMaintenance(const QString &host, const QString &password,
                            quint16 port = DeviceChannel::MaintenancePort);
    void disconnectMaintenance();

    // The access-code field: true when the text was one of the two codes.
    bool applyAccessCode(const QString &typed);

    // Tells the device which parameter set to serve.
    void selectChannel(int channel);

    // True when a data path is open; otherwise tells the user so.
    bool requireOpenChannel();

    quint32 sentByteCount() const { return m_sentByteCount; }
    quint32 receivedByteCount() const { return m_receivedByteCount; }
    void addSentBytes(quint32 n) { m_sentByteCount += n; }
    void resetCounters() { m_sentByteCount = m_receivedByteCount = 0; }

    // Closing the window ends any reply wait at its next step.
    void requestShutdown() { shutdownRequested = true; }

signals:
    void logLine(const QString &line);
    void resultText(const QString &text);
    void serialStatusText(const QString &text);
    // Only the open/close action itself reports here; a port closed behind
    // the user's back (activation, vanished device) does not.
    void serialToggled(bool open);
    void tcpStateText(const QString &text);
    // A line for the transparent-test dialogue.
    void dialogueLine(const QString &line);
    void counterText(const QString &text);
    // A message for the user (a message box in the window).
    void inform(const QString &text);

private:
    void onBatchReceived(const QByteArray &bytes);
    void onTcpConnected();
    void resetChannelState();

    DeviceChannel m_channel;
    ScriptHost m_script;
    ReceivePump m_pump;
    gbk::StreamDecoder m_dialogueDecoder;
    QByteArray m_pendingPassword;
    quint32 m_sentByteCount = 0;
    quint32 m_receivedByteCount = 0;
};
