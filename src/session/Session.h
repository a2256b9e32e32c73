#pragma once

#include "consoles/CommandRunner.h"
#include "consoles/ControlConsole.h"
#include "consoles/MaintenanceCommands.h"
#include "consoles/TransparentTest.h"
#include "link/DeviceLink.h"
#include "link/GbkText.h"
#include "link/PortWatcher.h"
#include "params/ChannelSwitch.h"
#include "params/ParameterEditor.h"
#include "params/ParameterFiles.h"
#include "params/ParameterIo.h"
#include "params/ParameterLists.h"
#include "protocol/DeviceProtocol.h"
#include "protocol/Reporter.h"
#include "protocol/RunState.h"
#include "script/ScriptHost.h"

#include <QObject>
#include <QTimer>

// One configuration session: it builds the device link, the run-time
// state, the reporter, the script host, the parameter lists and the
// operations over them, and opens and closes the channel. Front ends (the
// window, the command-line tool, tests) hold one Session and show what its
// reporter says; the operations below it are handed only the pieces they
// use.
class Session : public QObject
{
    Q_OBJECT
public:
    explicit Session(QObject *parent = nullptr);
    // The members go before the channel does: nothing it says on closing
    // reaches this session then.
    ~Session() override;

    DeviceLink &link() { return m_link; }
    DeviceChannel &channel() { return m_link.channel(); }
    ReceivePump &pump() { return m_link.pump(); }
    // One device operation at a time: every operation holds it.
    OperationRunner &operations() { return m_link.operations(); }
    // The system's serial ports as they come and go (started by a front
    // end that shows them).
    PortWatcher &ports() { return m_ports; }
    RunState &state() { return m_state; }
    Reporter &reporter() { return m_reporter; }
    ScriptHost &script() { return m_script; }
    ParameterLists &lists() { return m_lists; }
    const ParameterLists &lists() const { return m_lists; }
    DeviceProtocol &protocol() { return m_protocol; }
    ParameterFiles &files() { return m_files; }
    ParameterEditor &editor() { return m_editor; }
    ParameterIo &parameters() { return m_parameters; }
    ChannelSwitch &channelSwitch() { return m_channelSwitch; }
    ControlConsole &console() { return m_console; }
    MaintenanceCommands &maintenance() { return m_maintenance; }
    TransparentTest &transparent() { return m_transparent; }
    CommandRunner &commands() { return m_commands; }

    // Whether opening the serial port stores its settings in the loaded
    // parameter file. A provisioning run leaves its input files alone.
    void setPortWriteBack(bool on) { m_portWriteBack = on; }
    // A session that speaks only Modbus needs no device script: opening the
    // port then leaves the command-code family test out.
    void setModbusOnly(bool on) { m_modbusOnly = on; }
    // A port that vanished while open is reopened with the same settings
    // when the same adapter returns (by serial number, else by name).
    void setAutoReconnect(bool on) { m_autoReconnect = on; }
    bool autoReconnect() const { return m_autoReconnect; }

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

    // Closing the window ends any reply wait at its next step and drops the
    // actions waiting for the device.
    void requestShutdown();
    // Ends the running foreground operation's wait at once: it sends nothing
    // more and reports Cancelled; rows not written stay pending.
    void cancelOperation();

signals:
    void serialStatusText(const QString &text);
    // The serial port opened or closed: by the open/close action, or behind
    // the user's back (a vanished adapter).
    void serialToggled(bool open);
    void tcpStateText(const QString &text);
    // Opening a channel made the device serve the main list again.
    void channelsReset();
    // The traffic counters ("收：…字节，发:…字节"), shown while a channel is
    // open: when it opens and shortly after they change.
    void counterText(const QString &text);
    // The port was reopened by itself after its adapter returned (its name
    // may differ when the system numbered it anew).
    void serialReopened(const QString &portName);

private:
    void addressShownList();
    void onBatchReceived(const QByteArray &bytes);
    void lookForTypedPath();
    void onTcpConnected();
    void onTcpDisconnected();

    void onSerialLost();
    void forgetDevice();
    void onPortAppeared(const PortInfo &port);
    void reopenLostPort();

    DeviceLink m_link;
    RunState m_state;
    Reporter m_reporter{m_link.operations()};
    PortWatcher m_ports;
    ScriptHost m_script;
    ParameterLists m_lists;
    DeviceProtocol m_protocol{m_link, m_script, m_state, m_reporter};
    ParameterFiles m_files{m_lists, m_script, m_state};
    ParameterEditor m_editor{m_lists, m_script, m_state};
    ParameterIo m_parameters{m_lists, m_files, m_editor, m_protocol, m_script, m_state, m_reporter};
    ChannelSwitch m_channelSwitch{m_lists, m_parameters, m_protocol, m_state, m_reporter};
    ControlConsole m_console{m_protocol, m_reporter};
    MaintenanceCommands m_maintenance{m_protocol, m_reporter, m_state};
    TransparentTest m_transparent{m_protocol, m_reporter, m_state};
    CommandRunner m_commands{m_protocol, m_script, m_reporter};

    // The port open now (or last), and the one lost while open.
    struct OpenedPort
    {
        PortInfo port;
        QString baud, format;
    };
    OpenedPort m_opened, m_lost;
    static constexpr int CounterRefreshMs = 100;
    QTimer m_counterRefresh;
    static constexpr int MaxReopenTries = 10;
    static constexpr int ReopenRetryMs = 500;
    int m_reopenTries = 0;
    bool m_portWriteBack = true;
    bool m_modbusOnly = false;
    bool m_routeNoteShown = false; // the dialogue said why it shows nothing
    QTimer m_typedPathWatch;       // a lost typed path, looked for until it is back
    bool m_autoReconnect = false;
    bool m_tcpEstablished = false;  // the maintenance connection came up
    bool m_tcpClosedByUser = false; // ... and "断开" closed it
    gbk::StreamDecoder m_dialogueDecoder;
    QByteArray m_pendingPassword;
};
