// dtuctl: the configuration program's device operations from the command
// line, for provisioning and scripts. Texts are the desktop program's own.
#include "consoles/ControlConsole.h"
#include "consoles/TransparentTest.h"
#include "link/DeviceChannel.h"
#include "link/HexCodec.h"
#include "params/ParameterTable.h"
#include "rtu/ModbusIo.h"
#include "params/ParameterFile.h"
#include "session/Session.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace {

enum ExitCode { Success = 0, DeviceFailed = 1, BadUsage = 2, ChannelFailed = 3 };

QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

QTextStream &err()
{
    static QTextStream s(stderr);
    return s;
}

int usageError(const QString &message)
{
    err() << "dtuctl: " << message << Qt::endl;
    return BadUsage;
}

bool isTrace(const QString &line)
{
    return line.startsWith(QStringLiteral("下行：")) || line.startsWith(QStringLiteral("上行："));
}

// Opens the serial port or the TCP maintenance link as the desktop
// program's buttons do. Returns an exit code (Success when open).
int openChannel(Session &session, const QCommandLineParser &p)
{
    if (p.isSet("port")) {
        const QString port = p.value("port");
        session.toggleSerialPort(port, p.value("baud"), p.value("format"));
        if (session.channel().isSerialOpen())
            return Success;
        err() << "dtuctl: cannot open " << port << Qt::endl;
        return session.accessLevel == 1 ? ChannelFailed : BadUsage; // level stays 0 on a script error
    }
    QString host = p.value("tcp");
    quint16 port = DeviceChannel::MaintenancePort;
    const int colon = host.lastIndexOf(QLatin1Char(':'));
    if (colon > 0) {
        bool ok = false;
        const int n = host.mid(colon + 1).toInt(&ok);
        if (!ok || n <= 0 || n > 65535)
            return usageError(QStringLiteral("--tcp takes HOST[:PORT]"));
        port = quint16(n);
        host = host.left(colon);
    }
    QEventLoop wait;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &wait, &QEventLoop::quit);
    QObject::connect(&session.channel(), &DeviceChannel::tcpConnected, &wait, &QEventLoop::quit);
    QObject::connect(&session.channel(), &DeviceChannel::tcpDisconnected, &wait, &QEventLoop::quit);
    session.connectMaintenance(host, p.value("password"), port);
    limit.start(10000);
    wait.exec();
    if (session.channel().isTcpConnected())
        return Success;
    err() << "dtuctl: cannot connect to " << host << ':' << port << Qt::endl;
    return ChannelFailed;
}

// NUMBER=TEXT: TEXT goes into the row as the in-place editor puts it.
int applyEdit(Session &session, ParameterTable &list, const QString &edit)
{
    const int eq = edit.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return usageError(QStringLiteral("'%1' is not NUMBER=TEXT").arg(edit));
    const QString number = edit.left(eq);
    const QString text = edit.mid(eq + 1);
    const int row = list.findRow(number);
    if (row < 0 || list.row(row).isHeader())
        return usageError(QStringLiteral("no parameter %1 in %2").arg(number, session.files().path()));
    ParameterEditor &editor = session.editor();
    if (text.startsWith(QLatin1String("HEX:"))) {
        const QByteArray value = hex::hexTextToBytes(text.mid(4));
        session.addPending(list.row(row).number);
        session.parameters().applyParameterRecord(quint16(hex::hexToInt(list.row(row).number.left(4))), value);
        return Success;
    }
    if (list.row(row).onList.startsWith(QLatin1String("[["))) {
        if (!editor.choiceMade(row, text))
            return usageError(QStringLiteral("parameter %1 has no choice '%2'").arg(number, text));
        return Success;
    }
    editor.suppressEditChange = false;
    if (!editor.keyReleased(row, text))
        return usageError(QStringLiteral("parameter %1 does not take '%2'").arg(number, text));
    return Success;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("dtuctl"));
    QCoreApplication::setApplicationVersion(QStringLiteral(DTU_VERSION));

    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Device operations of the DTU configuration program without a window.\n\n"
        "Commands:\n"
        "  ports               openable serial devices\n"
        "  status              read the device state\n"
        "  set-status CODE     set the device state (0, 2 or 5)\n"
        "  csq                 read the signal quality\n"
        "  version             read the firmware version\n"
        "  imei                read the IMEI\n"
        "  clock               read the device clock\n"
        "  set-clock           set the device clock from this computer\n"
        "  reset               restart the device\n"
        "  defaults            restore the factory defaults\n"
        "  mode N              switch the work mode (serial port only)\n"
        "  read [--interface] [--save FILE]\n"
        "                      read every parameter of the main (or interface) list;\n"
        "                      prints NUMBER<TAB>name<TAB>value text<TAB>HEX:value\n"
        "  write [--interface] [--all] [NUMBER=TEXT ...]\n"
        "                      apply TEXT to each row as the editor does (HEX:digits\n"
        "                      stores the value as it is), then write the edited rows;\n"
        "                      --all writes every row as the batch write does\n"
        "  send [--hex] [--crc] [--repeat N] DATA\n"
        "                      send DATA raw (transparent test); prints the echo line\n"
        "  listen SECONDS      print what the device sends on its own for SECONDS\n"
        "  run NAME            run a command of the parameter file's command window\n"
        "  rtu read [--slave N]          read the RTU I/O block (Modbus function 3)\n"
        "  rtu set K on|off [--slave N]  switch digital output K (1-4)\n\n"
        "Exit status: 0 done, 1 the device failed, 2 bad usage or input, 3 no channel."));
    p.addHelpOption();
    p.addOption({"version", "Print the version."});
    p.addOptions({
        {"port", "Serial device path (COMn on Windows).", "DEVICE"},
        {"baud", "Baud text, as the baud box maps it (unknown text gives 9600).", "TEXT", "57600"},
        {"format", "Data format such as 8N1 or 7E2.", "TEXT", "8N1"},
        {"tcp", "TCP maintenance connection, port 8888 unless given.", "HOST[:PORT]"},
        {"password", "Sent as raw bytes once connected over TCP.", "TEXT", "580417"},
        {"script", "Device script.", "FILE", "script.js"},
        {"config", "Parameter file (GBK JSON).", "FILE"},
        {"no-mask", "Checksums unmasked (the \"CRC\" box cleared)."},
        {"access-code", "Run the access-code check with TEXT.", "TEXT"},
        {"reply-timeout", "First-byte timeout of every reply wait in ms (default 9000).", "MS"},
        {{"v", "verbose"}, "Also print the traffic lines."},
        {"interface", "read, write: the interface parameter list."},
        {"save", "read: save the parameter file with the values read.", "FILE"},
        {"all", "write: write every row (the batch write)."},
        {"hex", "send: DATA is hex digits; send, listen: show received bytes in hex too."},
        {"crc", "send: append the Modbus CRC (as one click of MODBUSCRC)."},
        {"repeat", "send: how many times (default 1).", "N", "1"},
        {"slave", "rtu: Modbus slave address (default 1).", "N", "1"},
    });
    p.addPositionalArgument("command", "The operation to run.", "COMMAND [ARGS...]");
    if (!p.parse(app.arguments()))
        return usageError(p.errorText());
    if (p.isSet("help")) {
        out() << p.helpText();
        return Success;
    }
    if (p.isSet("version")) {
        out() << "dtuctl " << QCoreApplication::applicationVersion() << Qt::endl;
        return Success;
    }
    const QStringList args = p.positionalArguments();
    if (args.isEmpty())
        return usageError(QStringLiteral("no command given (see --help)"));
    const QString command = args.first();

    if (command == QLatin1String("ports")) {
        for (const QString &name : DeviceChannel::probeSerialPorts())
            out() << name << Qt::endl;
        return Success;
    }

    // Check the command and its arguments before touching the device.
    const QStringList deviceCommands{"status", "set-status", "csq", "version", "imei", "clock",
                                     "set-clock", "reset", "defaults", "mode", "read", "write",
                                     "send", "listen", "run", "rtu"};
    if (!deviceCommands.contains(command))
        return usageError(QStringLiteral("unknown command '%1' (see --help)").arg(command));
    const bool takesNumber = command == QLatin1String("set-status") || command == QLatin1String("mode");
    const bool isParameterCommand = command == QLatin1String("read") || command == QLatin1String("write");
    const bool takesText = command == QLatin1String("send") || command == QLatin1String("listen")
                           || command == QLatin1String("run");
    if ((isParameterCommand || command == QLatin1String("run")) && !p.isSet("config"))
        return usageError(QStringLiteral("'%1' needs --config FILE").arg(command));
    if (command == QLatin1String("read") && args.size() != 1)
        return usageError(QStringLiteral("'read' takes no arguments"));
    if (takesText && args.size() != 2)
        return usageError(QStringLiteral("'%1' takes one argument").arg(command));
    int seconds = 0;
    if (command == QLatin1String("listen")) {
        bool ok = false;
        seconds = args[1].toInt(&ok);
        if (!ok || seconds < 0)
            return usageError(QStringLiteral("'%1' is not a number of seconds").arg(args[1]));
    }
    if (command == QLatin1String("send")) {
        bool ok = false;
        const int repeat = p.value("repeat").toInt(&ok);
        if (!ok || repeat < 1)
            return usageError(QStringLiteral("--repeat takes a whole number of 1 or more"));
    }
    const bool isRtu = command == QLatin1String("rtu");
    int output = 0;
    bool outputOn = false;
    if (isRtu) {
        const bool read = args.size() == 2 && args[1] == QLatin1String("read");
        bool ok = false;
        if (args.size() == 4 && args[1] == QLatin1String("set")) {
            output = args[2].toInt(&ok);
            outputOn = args[3] == QLatin1String("on");
            ok = ok && output >= 1 && output <= 4 && (outputOn || args[3] == QLatin1String("off"));
        }
        if (!read && !ok)
            return usageError(QStringLiteral("use 'rtu read' or 'rtu set K on|off' with K from 1 to 4"));
        bool slaveOk = false;
        p.value("slave").toInt(&slaveOk);
        if (!slaveOk)
            return usageError(QStringLiteral("--slave takes a number"));
    }
    if (!isParameterCommand && !takesText && !isRtu && args.size() != (takesNumber ? 2 : 1))
        return usageError(QStringLiteral("'%1' takes %2").arg(command, takesNumber ? "one number" : "no arguments"));
    int number = 0;
    if (takesNumber) {
        bool ok = false;
        number = args[1].toInt(&ok);
        if (!ok || number < 0 || number > 255)
            return usageError(QStringLiteral("'%1' is not a number from 0 to 255").arg(args[1]));
    }
    if (p.isSet("port") == p.isSet("tcp"))
        return usageError(QStringLiteral("give one of --port DEVICE or --tcp HOST[:PORT]"));

    Session session;
    session.pump().setEnabled(false);
    session.portWriteBack = false; // a provisioning run leaves its input files alone
    session.checksumMask = !p.isSet("no-mask");
    if (p.isSet("reply-timeout")) {
        bool ok = false;
        const int ms = p.value("reply-timeout").toInt(&ok);
        if (!ok || ms < 0)
            return usageError(QStringLiteral("--reply-timeout takes milliseconds"));
        session.protocol().timeouts.overrideReplyTimeout(ms);
    }
    const bool verbose = p.isSet("v");
    // The I/O panel's own traffic lines ("... 发送：", "... 接收：") count as
    // traces too; its AI/DI/DO lines are the result.
    const bool rtuCommand = command == QLatin1String("rtu");
    const bool rtuSet = rtuCommand && args.value(1) == QLatin1String("set");
    QObject::connect(&session, &Session::logLine, [verbose, rtuCommand, rtuSet](const QString &line) {
        const bool sent = line.contains(QStringLiteral(" 发送："));
        const bool rtuTrace = rtuCommand && (sent || line.contains(QStringLiteral(" 接收：")));
        if (verbose || (!isTrace(line) && !rtuTrace) || (rtuSet && sent))
            out() << line << Qt::endl;
    });
    QObject::connect(&session, &Session::controlDialogueLine, [](const QString &line) { out() << line << Qt::endl; });
    bool informed = false;
    QObject::connect(&session, &Session::inform, [&informed](const QString &text) {
        informed = true;
        err() << "dtuctl: " << text << Qt::endl;
    });

    QString error;
    if (!session.loadScriptFile(p.value("script"), &error))
        return usageError(error);
    if (p.isSet("config")) {
        const LoadOutcome loaded = session.files().load(p.value("config"));
        if (!loaded.ok)
            return usageError(loaded.error);
        if (!loaded.extensionError.isEmpty())
            return usageError(loaded.extensionError);
    }
    const bool interface = p.isSet("interface");
    if (interface && !session.interfaceListShown)
        return usageError(QStringLiteral("%1 names no interface parameter file").arg(p.value("config")));
    ParameterTable &list = interface ? session.interfaceList : session.mainList;
    if (command == QLatin1String("write")) {
        // The edits are checked before anything is opened or sent.
        session.activeChannel = interface ? 0 : session.mainChannel;
        for (const QString &edit : args.mid(1))
            if (const int bad = applyEdit(session, list, edit); bad != Success)
                return bad;
    }

    if (const int opened = openChannel(session, p); opened != Success)
        return opened;
    if (p.isSet("access-code"))
        session.applyAccessCode(p.value("access-code"));

    ControlConsole console(session);
    MaintenanceCommands maintenance(session);
    bool ok = false;
    if (command == QLatin1String("status")) {
        ok = console.readState();
    } else if (command == QLatin1String("set-status")) {
        ok = console.setState(number);
    } else if (command == QLatin1String("csq")) {
        ok = console.readSignal();
    } else if (command == QLatin1String("version")) {
        ok = console.readVersion();
    } else if (command == QLatin1String("imei")) {
        ok = console.readImei();
    } else if (command == QLatin1String("clock")) {
        ok = console.readClock();
    } else if (command == QLatin1String("set-clock")) {
        ok = console.setClock();
    } else if (command == QLatin1String("reset")) {
        ok = maintenance.resetDevice() == Ok;
    } else if (command == QLatin1String("defaults")) {
        ok = maintenance.restoreDefaults() == Ok;
    } else if (command == QLatin1String("read")) {
        if (interface)
            session.protocol().selectChannel(0);
        ok = session.parameters().readParameters();
        if (ok) {
            for (int i = 0; i < list.size(); ++i) {
                const ParameterRow &row = list.row(i);
                if (!row.isHeader())
                    out() << row.number << '\t' << row.name << '\t' << row.valueText << '\t' << row.hexValue << Qt::endl;
            }
        }
        if (ok && p.isSet("save") && !session.files().save(p.value("save"), &error))
            return usageError(error);
    } else if (command == QLatin1String("write")) {
        if (interface)
            session.protocol().selectChannel(0);
        const int failures = p.isSet("all") ? session.parameters().batchWrite(list)
                                            : session.parameters().writePendingRows();
        ok = failures == 0;
    } else if (command == QLatin1String("send")) {
        QString data = args[1];
        if (p.isSet("crc"))
            data = TransparentTest::appendModbusCrc(data);
        session.showHex = p.isSet("hex");
        QObject::connect(&session, &Session::dialogueLine, [](const QString &line) { out() << line << Qt::endl; });
        if (TransparentTest::inputBytes(data, p.isSet("hex")).isEmpty())
            return usageError(QStringLiteral("nothing to send"));
        ok = TransparentTest(session).send(data, p.isSet("hex"), p.value("repeat"));
    } else if (command == QLatin1String("listen")) {
        session.showHex = p.isSet("hex");
        session.receiveRoute = 0;
        QObject::connect(&session, &Session::dialogueLine, [](const QString &line) { out() << line << Qt::endl; });
        session.pump().setEnabled(true);
        QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
        app.exec();
        ok = true;
    } else if (command == QLatin1String("run")) {
        const QVector<ButtonEntry> buttons = session.files().document().buttons();
        const auto it = std::find_if(buttons.begin(), buttons.end(),
                                     [&](const ButtonEntry &b) { return b.name == args[1]; });
        if (it == buttons.end())
            return usageError(QStringLiteral("no command '%1' in %2").arg(args[1], p.value("config")));
        QObject::connect(&session, &Session::commandOutput, [](const QString &line) { out() << line << Qt::endl; });
        ok = CommandRunner(session).run(it->name, it->onClick, it->onReply);
    } else if (isRtu) {
        session.slaveAddress = p.value("slave").toInt();
        ModbusIo io(session);
        if (output > 0) {
            io.switchOutput(output, outputOn);
            // The device acknowledges the write; take that answer off the
            // line so that the next command does not read it as its own.
            QEventLoop settle;
            QTimer::singleShot(ModbusIo::FirstWindowMs, &settle, &QEventLoop::quit);
            settle.exec();
            QByteArray answer;
            session.channel().pollBytes(&answer);
            if (verbose && !answer.isEmpty())
                out() << "上行：" << hex::bytesToTraceText(answer) << Qt::endl;
            ok = true;
        } else {
            // Only reads: there are no rocker switches to follow here.
            QObject::connect(&io, &ModbusIo::inputsRead, [&ok] { ok = true; });
            QEventLoop wait;
            QObject::connect(&io, &ModbusIo::readFinished, &wait, &QEventLoop::quit);
            if (io.startRead())
                wait.exec();
        }
    } else if (command == QLatin1String("mode")) {
        const int result = session.protocol().switchWorkMode(number);
        if (result == PortClosed)
            err() << "dtuctl: the work mode is switched over a serial port only" << Qt::endl;
        ok = result == Ok;
    }
    session.channel().flush(1000); // what was written reaches the device before the exit
    if (informed && !ok)
        return BadUsage; // the script failed while the command was built
    return ok ? Success : DeviceFailed;
}
