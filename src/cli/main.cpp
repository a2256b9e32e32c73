// dtuctl: the configuration program's device operations from the command
// line, for provisioning and scripts. Texts are the desktop program's own;
// its exit status says exactly what happened (see --help).
#include "cli/CliArguments.h"
#include "consoles/ControlConsole.h"
#include "consoles/TransparentTest.h"
#include "link/DeviceChannel.h"
#include "link/HexCodec.h"
#include "params/ParameterFile.h"
#include "params/ParameterTable.h"
#include "cli/Provision.h"
#include "params/ParameterEdits.h"
#include "rtu/ModbusIo.h"
#include "rtu/RtuCsv.h"
#include "script/ScriptHost.h"
#include "session/AccessCodes.h"
#include "session/LogFile.h"
#include "session/Session.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace {

enum ExitCode { Success = 0, DeviceFailed = 1, BadUsage = 2, ChannelFailed = 3 };

// Every line dtuctl prints, also appended to the --log file.
class Printer
{
public:
    LogFile log;

    void out(const QString &line)
    {
        m_out << line << Qt::endl;
        toLog(line);
    }
    void err(const QString &line)
    {
        m_err << "dtuctl：" << line << Qt::endl;
        toLog(QStringLiteral("dtuctl：") + line);
    }

private:
    // A log that cannot be written any more (a full disk) is said once;
    // the command goes on.
    void toLog(const QString &line)
    {
        QString error;
        if (log.isOpen() && !log.append(line, &error))
            m_err << "dtuctl：日志文件写入失败：" << error << Qt::endl;
    }

    QTextStream m_out{stdout};
    QTextStream m_err{stderr};
};

bool isTrace(const QString &line)
{
    return line.startsWith(QStringLiteral("下行：")) || line.startsWith(QStringLiteral("上行："));
}

class Dtuctl
{
public:
    int run(const QStringList &arguments);

private:
    int usage(const QString &message)
    {
        m_print.err(message);
        return BadUsage;
    }
    int prepare();
    int applyEdit(ParameterTable &list, const QString &edit);
    int openChannel();
    int runCommand();
    int read();
    int write();
    int send();
    QString sendData() const;
    int listen();
    int runNamedCommand();
    int rtu();
    int rtuReadSeries(ModbusIo &io);
    bool pause(qint64 ms);
    // Exit status of a device command that ended without success: the
    // channel went, the script failed, or the device did.
    int failure();

    CliArguments m_args;
    Printer m_print;
    Session m_session;
    ParameterTable *m_list = nullptr;
    rtucsv::Appender m_csv;
    bool m_channelLost = false;
    int m_scriptFailuresBefore = 0;
};

int Dtuctl::run(const QStringList &arguments)
{
    QString error;
    if (!m_args.parse(arguments, &error))
        return usage(error);
    if (m_args.isSet("help")) {
        QTextStream(stdout) << CliArguments::helpText();
        return Success;
    }
    if (m_args.isSet("version")) {
        m_print.out(QStringLiteral("dtuctl ") + QCoreApplication::applicationVersion());
        return Success;
    }
    if (m_args.isSet("log") && !m_print.log.open(m_args.value("log"), &error))
        return usage(error);
    if (m_args.command == QLatin1String("ports")) {
        for (const QString &name : DeviceChannel::probeSerialPorts())
            m_print.out(name);
        return Success;
    }
    const Lines print{[this](const QString &line) { m_print.out(line); },
                      [this](const QString &line) { m_print.err(line); }};
    if (m_args.command == QLatin1String("provision"))
        return provisionCommand(m_args, print);
    if (m_args.command == QLatin1String("records"))
        return recordsCommand(m_args, print);
    if (!m_args.isSet("port") && !m_args.isSet("tcp")) {
        m_print.err(QStringLiteral("命令 %1 需要通道：--port 设备 或 --tcp 主机[:端口]").arg(m_args.command));
        return ChannelFailed;
    }
    if (const int prepared = prepare(); prepared != Success)
        return prepared;
    if (const int opened = openChannel(); opened != Success)
        return opened;
    if (m_args.isSet("access-code"))
        m_session.applyAccessCode(m_args.value("access-code"));

    m_scriptFailuresBefore = m_session.scriptFailures();
    int result = runCommand();
    // A device that drops the line once it has answered (a reset) has done
    // what was asked; a loss before the answer was complete is what the
    // command came to.
    const bool lostDuringCommand = m_channelLost;
    // What was written reaches the device before the program ends.
    if (!m_session.channel().flush(2000) && result == Success)
        result = failure();
    if ((lostDuringCommand || (m_channelLost && result != Success)) && result != BadUsage) {
        m_print.err(QStringLiteral("通道在命令执行中断开"));
        return ChannelFailed;
    }
    return result;
}

// Everything that can be checked before the channel opens: the script, the
// parameter file, the edits, the access code.
int Dtuctl::prepare()
{
    Session &s = m_session;
    s.pump().setEnabled(false);
    s.portWriteBack = false; // a provisioning run leaves its input files alone
    s.checksumMask = !m_args.isSet("no-mask");
    ReplyTimeouts &timeouts = s.protocol().timeouts;
    if (m_args.replyTimeoutMs >= 0)
        timeouts.overrideReplyTimeout(m_args.replyTimeoutMs);

    const bool verbose = m_args.isSet("verbose");
    const bool rtuCommand = m_args.command == QLatin1String("rtu");
    const bool rtuSet = rtuCommand && m_args.args.value(0) == QLatin1String("set");
    // The I/O panel's own traffic lines ("... 发送：", "... 接收：") count as
    // traces too, but for the send line of "rtu set".
    QObject::connect(&s, &Session::logLine, [=](const QString &line) {
        const bool sent = line.contains(QStringLiteral(" 发送："));
        const bool rtuTrace = rtuCommand && (sent || line.contains(QStringLiteral(" 接收：")));
        if (verbose || (!isTrace(line) && !rtuTrace) || (rtuSet && sent))
            m_print.out(line);
    });
    QObject::connect(&s, &Session::controlDialogueLine, [this](const QString &line) { m_print.out(line); });
    QObject::connect(&s, &Session::inform, [this](const QString &text) { m_print.err(text); });
    if (m_args.command == QLatin1String("send") || m_args.command == QLatin1String("listen")) {
        s.showHex = m_args.isSet("hex");
        QObject::connect(&s, &Session::dialogueLine, [this](const QString &line) { m_print.out(line); });
    }
    if (m_args.command == QLatin1String("run"))
        QObject::connect(&s, &Session::commandOutput, [this](const QString &line) { m_print.out(line); });

    QString scriptPath = m_args.value("script");
    if (!m_args.isSet("script")) {
        QStringList lookedAt;
        scriptPath = findDeviceScript(m_args.value("config"), &lookedAt);
        if (scriptPath.isEmpty())
            return usage(QStringLiteral("找不到设备脚本 script.js，已查找：%1（可用 --script 指定）")
                             .arg(lookedAt.join(QStringLiteral("、"))));
    }
    QString error, scriptError;
    if (!s.script().loadScriptFile(scriptPath, &error, &scriptError))
        return usage(error);
    if (!scriptError.isEmpty())
        return usage(QStringLiteral("脚本有错：") + scriptError);

    if (m_args.isSet("config")) {
        const LoadOutcome loaded = s.files().load(m_args.value("config"));
        if (!loaded.ok)
            return usage(loaded.error);
        if (!loaded.extensionError.isEmpty())
            return usage(loaded.extensionError);
        // A cut list would be read, saved or written as if it were the file.
        if (!loaded.stoppedAt.isEmpty())
            return usage(loaded.stoppedAt);
    }
    const bool interface = m_args.isSet("interface");
    if (interface && !s.interfaceListShown)
        return usage(QStringLiteral("%1 没有接口参数文件").arg(m_args.value("config")));
    m_list = interface ? &s.interfaceList : &s.mainList;
    if (m_args.command == QLatin1String("write")) {
        s.activeChannel = interface ? 0 : s.mainChannel;
        for (const QString &edit : std::as_const(m_args.args))
            if (const int bad = applyEdit(*m_list, edit); bad != Success)
                return bad;
    }
    if (m_args.isSet("access-code") && accesscodes::levelFor(m_args.value("access-code")) == 0)
        return usage(QStringLiteral("授权码无效"));
    if (m_args.command == QLatin1String("send") && TransparentTest::inputBytes(sendData(), m_args.isSet("hex")).isEmpty())
        return usage(QStringLiteral("没有要发送的数据"));
    // Last, so a run refused for its other input leaves the file as it was;
    // before the channel, so a file that cannot be written costs no read.
    if (m_args.isSet("csv") && !m_csv.open(m_args.value("csv"), &error))
        return usage(error);
    return Success;
}

int Dtuctl::applyEdit(ParameterTable &list, const QString &edit)
{
    QString number, text;
    parameteredits::split(edit, &number, &text);
    const QString why = parameteredits::edit(m_session, list, number, text, true);
    return why.isEmpty() ? Success : usage(why);
}

// Opens the serial port or the TCP maintenance link as the desktop
// program's buttons do.
int Dtuctl::openChannel()
{
    Session &s = m_session;
    DeviceChannel &channel = s.channel();
    QObject::connect(&channel, &DeviceChannel::serialLost, [this] { m_channelLost = true; });
    QObject::connect(&channel, &DeviceChannel::tcpDisconnected, [this] { m_channelLost = true; });
    if (m_args.isSet("port")) {
        const QString port = m_args.value("port");
        const int failuresBefore = s.scriptFailures();
        s.toggleSerialPort(port, m_args.value("baud"), m_args.value("format"));
        if (s.scriptFailures() != failuresBefore)
            return BadUsage; // the script's message has been printed
        if (m_channelLost) {
            m_print.err(QStringLiteral("串口 %1 打开后随即断开").arg(port));
            return ChannelFailed;
        }
        if (!channel.isSerialOpen()) {
            m_print.err(QStringLiteral("无法打开串口 %1：%2").arg(port, channel.openError()));
            return ChannelFailed;
        }
        return Success;
    }
    if (!s.connectMaintenanceAndWait(m_args.tcpHost, m_args.value("password"), m_args.tcpPort, 10000)) {
        m_print.err(QStringLiteral("无法连接 %1:%2：%3").arg(m_args.tcpHost).arg(m_args.tcpPort).arg(channel.tcpError()));
        m_channelLost = false;
        return ChannelFailed;
    }
    return Success;
}

int Dtuctl::failure()
{
    if (m_channelLost || !m_session.channel().isOpen())
        return ChannelFailed;
    if (m_session.scriptFailures() != m_scriptFailuresBefore)
        return BadUsage;
    return DeviceFailed;
}

int Dtuctl::runCommand()
{
    const QString &command = m_args.command;
    ControlConsole console(m_session);
    MaintenanceCommands maintenance(m_session);
    auto done = [this](bool ok) { return ok ? Success : failure(); };
    if (command == QLatin1String("status"))
        return done(console.readState());
    if (command == QLatin1String("set-status"))
        return done(console.setState(m_args.number));
    if (command == QLatin1String("csq"))
        return done(console.readSignal());
    if (command == QLatin1String("version"))
        return done(console.readVersion());
    if (command == QLatin1String("imei"))
        return done(console.readImei());
    if (command == QLatin1String("clock"))
        return done(console.readClock());
    if (command == QLatin1String("set-clock"))
        return done(console.setClock());
    if (command == QLatin1String("reset"))
        return done(maintenance.resetDevice() == Ok);
    if (command == QLatin1String("defaults"))
        return done(maintenance.restoreDefaults() == Ok);
    if (command == QLatin1String("mode")) {
        // A fresh session cannot know the device's mode: always sent.
        const int result = m_session.protocol().switchWorkMode(m_args.number, true);
        if (result == PortClosed)
            return usage(QStringLiteral("工作模式只能通过串口切换"));
        return done(result == Ok);
    }
    if (command == QLatin1String("read"))
        return read();
    if (command == QLatin1String("write"))
        return write();
    if (command == QLatin1String("send"))
        return send();
    if (command == QLatin1String("listen"))
        return listen();
    if (command == QLatin1String("run"))
        return runNamedCommand();
    return rtu();
}

int Dtuctl::read()
{
    if (m_args.isSet("interface"))
        m_session.protocol().selectChannel(0);
    if (!m_session.parameters().readParameters())
        return failure();
    for (int i = 0; i < m_list->size(); ++i) {
        const ParameterRow &row = m_list->row(i);
        if (!row.isHeader())
            m_print.out(row.number + QLatin1Char('\t') + row.name + QLatin1Char('\t') + row.valueText + QLatin1Char('\t')
                        + row.hexValue);
    }
    QString error;
    if (m_args.isSet("save") && !m_session.files().save(m_args.value("save"), &error))
        return usage(error);
    return Success;
}

int Dtuctl::write()
{
    ParameterIo &io = m_session.parameters();
    if (m_args.isSet("interface"))
        m_session.protocol().selectChannel(0);
    const int failures = m_args.isSet("all") ? io.batchWrite(*m_list) : io.writePendingRows();
    if (failures < 0)
        return failure();
    const QStringList locked = io.lockedRowsLeftOut();
    if (!locked.isEmpty())
        m_print.err(QStringLiteral("参数 %1 需要授权码（--access-code）才能写入，未写入").arg(locked.join(QStringLiteral("、"))));
    return failures == 0 && locked.isEmpty() ? Success : failure();
}

QString Dtuctl::sendData() const
{
    const QString data = m_args.args.value(0);
    return m_args.isSet("crc") ? TransparentTest::appendModbusCrc(data) : data;
}

int Dtuctl::send()
{
    const QString data = sendData();
    const bool hexMode = m_args.isSet("hex");
    const SendOutcome sent = TransparentTest(m_session).send(data, hexMode, QString::number(m_args.repeat));
    if (sent.complete())
        return Success;
    m_print.err(QStringLiteral("发送未完成：%1 次中发出 %2 次（%3 字节）").arg(sent.asked).arg(sent.sent).arg(sent.bytes));
    return failure();
}

int Dtuctl::listen()
{
    m_session.receiveRoute = 0;
    m_session.pump().setEnabled(true);
    QEventLoop wait;
    QTimer::singleShot(std::chrono::seconds(m_args.listenSeconds), &wait, &QEventLoop::quit);
    QObject::connect(&m_session.channel(), &DeviceChannel::serialLost, &wait, &QEventLoop::quit);
    QObject::connect(&m_session.channel(), &DeviceChannel::tcpDisconnected, &wait, &QEventLoop::quit);
    wait.exec();
    m_session.pump().tick(); // what the last tick did not see yet
    return m_channelLost ? ChannelFailed : Success;
}

int Dtuctl::runNamedCommand()
{
    const QVector<ButtonEntry> buttons = m_session.files().document().buttons();
    const auto it = std::find_if(buttons.begin(), buttons.end(),
                                 [this](const ButtonEntry &b) { return b.name == m_args.args[0]; });
    if (it == buttons.end())
        return usage(QStringLiteral("%1 中没有命令“%2”").arg(m_args.value("config"), m_args.args[0]));
    switch (CommandRunner(m_session).run(it->name, it->onClick, it->onReply)) {
    case CommandRunner::Outcome::Answered: return Success;
    case CommandRunner::Outcome::NoReply: return DeviceFailed;
    case CommandRunner::Outcome::ScriptFailed:
    case CommandRunner::Outcome::BadDefinition: return BadUsage;
    case CommandRunner::Outcome::NotRun: break;
    }
    return failure();
}

// Runs one exchange of the I/O panel to its end; false when it could not
// start (no channel, which the session has said).
bool runExchange(ModbusIo &io, const std::function<bool()> &start, ModbusIo::Result *result)
{
    QEventLoop wait;
    bool finished = false;
    auto done = [&](const ModbusIo::Result &r) {
        *result = r;
        finished = true;
        wait.quit();
    };
    QObject::connect(&io, &ModbusIo::readFinished, &wait, done);
    QObject::connect(&io, &ModbusIo::writeFinished, &wait, done);
    if (!start())
        return false;
    if (!finished)
        wait.exec();
    return true;
}

int Dtuctl::rtu()
{
    m_session.slaveAddress = m_args.slave;
    ModbusIo io(m_session);
    if (m_args.output == 0)
        return rtuReadSeries(io);
    // Only the one write asked for: there are no rocker switches to follow.
    ModbusIo::Result result;
    if (!runExchange(io, [&] { return io.startWrite(m_args.output, m_args.outputOn); }, &result))
        return failure();
    m_print.out(ModbusIo::writeResultText(m_args.output, result));
    return result.kind == ModbusIo::Result::Ok ? Success : failure();
}

// Waits between two reads with the line left alone; false when the channel
// went meanwhile.
bool Dtuctl::pause(qint64 ms)
{
    if (ms > 0 && !m_channelLost) {
        QEventLoop wait;
        // Precise: a coarse timer may fire early, and the interval is the
        // least time between two reads.
        QTimer::singleShot(int(ms), Qt::PreciseTimer, &wait, &QEventLoop::quit);
        QObject::connect(&m_session.channel(), &DeviceChannel::serialLost, &wait, &QEventLoop::quit);
        QObject::connect(&m_session.channel(), &DeviceChannel::tcpDisconnected, &wait, &QEventLoop::quit);
        wait.exec();
    }
    return !m_channelLost;
}

// N reads, each started `interval` after the start of the one before (at
// once when a read took longer). A failed read does not end the series; a
// lost channel or a CSV file that cannot take the next row does.
int Dtuctl::rtuReadSeries(ModbusIo &io)
{
    RtuReading reading;
    bool read = false;
    QObject::connect(&io, &ModbusIo::blockRead, [&](const IoSnapshot &values) {
        reading = {QDateTime::currentDateTime(), values};
        read = true;
    });
    const int asked = m_args.repeat;
    int done = 0;
    int failed = 0;
    QString csvError;
    QElapsedTimer sinceStart;
    while (done < asked) {
        if (done > 0 && !pause(m_args.intervalMs - sinceStart.elapsed()))
            break;
        sinceStart.start();
        read = false;
        ModbusIo::Result result;
        if (!runExchange(io, [&] { return io.startRead(); }, &result))
            break;
        ++done;
        // The log has said why a reply was wrong (its CRC, its length, whose
        // it is); that none came, or an exception, it leaves unsaid.
        if (result.kind == ModbusIo::Result::NoReply || result.kind == ModbusIo::Result::Exception)
            m_print.out(ModbusIo::readFailureText(result));
        if (result.kind != ModbusIo::Result::Ok || !read)
            ++failed;
        else if (m_csv.isOpen() && !m_csv.append(reading, &csvError))
            break;
        if (m_channelLost)
            break;
    }
    if (asked > 1 && (failed > 0 || done < asked)) {
        QString summary = QStringLiteral("%1 次读取中 %2 次失败").arg(asked).arg(failed);
        if (done < asked)
            summary += QStringLiteral("，%1 次未读取").arg(asked - done);
        m_print.err(summary);
    }
    if (!csvError.isEmpty())
        return usage(csvError);
    if (done < asked || failed > 0)
        return failure();
    return Success;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("dtuctl"));
    QCoreApplication::setApplicationVersion(QStringLiteral(DTU_VERSION));
    return Dtuctl().run(app.arguments().mid(1));
}
