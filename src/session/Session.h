#pragma once

#include "link/DeviceChannel.h"
#include "link/GbkText.h"
#include "link/PortWatcher.h"
#include "link/ReceivePump.h"
#include "params/ParameterEditor.h"
#include "params/ParameterFiles.h"
#include "params/ParameterIo.h"
#include "params/ParameterTable.h"
#include "protocol/DeviceProtocol.h"
#include "script/ScriptHost.h"
#include "session/OperationRunner.h"

#include <QObject>
#include <QHash>
#include <QStringList>

#include <functional>

// The run-time state of one configuration session and the device link,
// script host and pump it owns. Front ends (the window, the command-line
// tool, tests) hold one Session and show what its signals say.
class Session : public QObject
{
    Q_OBJECT
public:
    explicit Session(QObject *parent = nullptr);

    DeviceChannel &channel() { return m_channel; }
    // The system's serial ports as they come and go (started by a front
    // end that shows them).
    PortWatcher &ports() { return m_ports; }
    // One device operation at a time: every operation holds it.
    OperationRunner &operations() { return m_operations; }
    ScriptHost &script() { return m_script; }
    ReceivePump &pump() { return m_pump; }
    DeviceProtocol &protocol() { return m_protocol; }
    ParameterFiles &files() { return m_files; }
    ParameterEditor &editor() { return m_editor; }
    ParameterIo &parameters() { return m_parameters; }

    // The main parameter list and the interface (extension) list.
    ParameterTable mainList;
    ParameterTable interfaceList{QStringLiteral("参数相关说明")};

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
    // Numbers of rows edited and not yet written, each once (letter case
    // ignored). Change it through addPending() and clearPending().
    QStringList pendingChanges;
    // Marks a row edited (pending) now. Every call counts as an edit, so an
    // operation can tell which rows changed while it waited for the device.
    void addPending(const QString &number);
    quint64 editCount() const { return m_editCount; }
    bool editedSince(const QString &number, quint64 count) const
    {
        return m_lastEdit.value(number.toUpper()) > count;
    }
    void removePending(const QString &number);
    void clearPending();
    bool isPending(const QString &number) const;
    // Whether opening the serial port stores its settings in the loaded
    // parameter file. A provisioning run leaves its input files alone.
    bool portWriteBack = true;
    int slaveAddress = 1;
    // A port that vanished while open is reopened with the same settings
    // when the same adapter returns (by serial number, else by name).
    bool autoReconnect = false;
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
    // Connects and waits, the event loop running, until the link is up, the
    // attempt failed or `limitMs` passed. Whatever the service says on
    // connecting (an answer to the password, a greeting) is no reply to the
    // first command: it is let in and cleared. True when connected.
    bool connectMaintenanceAndWait(const QString &host, const QString &password, quint16 port, int limitMs);
    void disconnectMaintenance();

    // The access-code field: true when the text was one of the two codes.
    bool applyAccessCode(const QString &typed);

    // True when a data path is open; otherwise tells the user so.
    bool requireOpenChannel();

    quint32 sentByteCount() const { return m_sentByteCount; }
    quint32 receivedByteCount() const { return m_receivedByteCount; }
    void addSentBytes(quint32 n) { m_sentByteCount += n; }
    void resetCounters() { m_sentByteCount = m_receivedByteCount = 0; }

    // The result panel: what the last device operation said. Operations
    // that "append the panel's text to the log" read it back.
    QString resultPanelText;
    void showResult(const QString &text)
    {
        resultPanelText = text;
        emit resultText(text);
    }
    void logResultPanel() { emit logLine(resultPanelText); }

    // An OK/Cancel question; front ends without a user answer OK.
    std::function<bool(const QString &caption, const QString &text)> ask =
        [](const QString &, const QString &) { return true; };
    // Asks through `ask`. A question waits for the user with the event loop
    // running, so an operation that asks yields meanwhile.
    bool confirm(const QString &caption, const QString &text);

    // Closing the window ends any reply wait at its next step and drops the
    // actions waiting for the device.
    void requestShutdown();

    // The text logged when a second operation is refused.
    static QString busyText();

    // A script expression failed and the action in progress ends: the
    // engine's message goes to the user, and the failure is counted so a
    // front end can tell a script fault from a device fault.
    void reportScriptError(const QString &error);
    int scriptFailures() const { return m_scriptFailures; }

signals:
    void logLine(const QString &line);
    void resultText(const QString &text);
    void serialStatusText(const QString &text);
    // The serial port opened or closed: by the open/close action, or behind
    // the user's back (a vanished adapter).
    void serialToggled(bool open);
    void tcpStateText(const QString &text);
    // Opening a channel made the device serve the main list again.
    void channelsReset();
    // The reply trace of every reply wait, also shown in the command window.
    void replyTraced(const QString &line);
    // A line for the control-mode console's dialogue.
    void controlDialogueLine(const QString &line);
    // A line of the command window's output.
    void commandOutput(const QString &line);
    // A line for the transparent-test dialogue.
    void dialogueLine(const QString &line);
    void counterText(const QString &text);
    void pendingChanged();
    // Reading and writing tell the editors what to show: hide them, show a
    // row being written, clear the text after a rejected value.
    void editorsHidden();
    void rowSelected(ParameterTable *table, int row);
    void editorTextCleared();
    // The automatic fetch picks these serial settings without reopening.
    void serialBoxesChosen(const QString &baudText, const QString &formatText);
    // The port was reopened by itself after its adapter returned (its name
    // may differ when the system numbered it anew).
    void serialReopened(const QString &portName);
    // A message for the user (a message box in the window).
    void inform(const QString &text);

private:
    void onBatchReceived(const QByteArray &bytes);
    void onTcpConnected();
    void resetChannelState();

    void onSerialLost();
    void onPortAppeared(const PortInfo &port);
    void reopenLostPort();

    DeviceChannel m_channel;
    PortWatcher m_ports;
    // The port open now (or last), and the one lost while open.
    struct OpenedPort
    {
        PortInfo port;
        QString baud, format;
    };
    OpenedPort m_opened, m_lost;
    static constexpr int MaxReopenTries = 10;
    static constexpr int ReopenRetryMs = 500;
    int m_reopenTries = 0;
    OperationRunner m_operations;
    ScriptHost m_script;
    ReceivePump m_pump;
    DeviceProtocol m_protocol{*this};
    ParameterFiles m_files{*this};
    ParameterEditor m_editor{*this};
    ParameterIo m_parameters{*this};
    gbk::StreamDecoder m_dialogueDecoder;
    QByteArray m_pendingPassword;
    quint64 m_editCount = 0;
    int m_scriptFailures = 0;
    QHash<QString, quint64> m_lastEdit;
    quint32 m_sentByteCount = 0;
    quint32 m_receivedByteCount = 0;
};
