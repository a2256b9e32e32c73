#include "cli/Dtuctl.h"

#include "params/ParameterComparison.h"

#include "cli/CliCommands.h"
#include "cli/Provision.h"
#include "link/HexCodec.h"
#include "link/InputFile.h"
#include "params/ParameterEdits.h"
#include "params/ParameterFile.h"
#include "provision/ProvisionJournal.h"
#include "provision/ProvisionRecords.h"
#include "script/ScriptHost.h"
#include "rtu/ModbusIo.h"
#include "session/AccessCodes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>

namespace {

bool isTrace(const QString &line)
{
    return line.startsWith(QStringLiteral("下行：")) || line.startsWith(QStringLiteral("上行："));
}

} // namespace

QVector<QPair<QString, QString>> Dtuctl::filesInUse() const
{
    QVector<QPair<QString, QString>> files;
    for (const char *option : {"config", "script", "serials", "other", "save", "csv", "report"})
        if (m_args.isSet(option))
            files.append({QStringLiteral(" --%1 ").arg(QLatin1String(option)), m_args.value(option)});
    // Those a command uses without being told.
    const QString config = m_args.value("config");
    if (!m_args.isSet("script") && !config.isEmpty())
        files.append({QStringLiteral("设备脚本"), findDeviceScript(config)});
    if (!config.isEmpty()) {
        ParameterFile file;
        QString ignored;
        if (file.load(config, &ignored))
            if (const QString name = file.text("ExParamFile"); !name.trimmed().isEmpty())
                files.append({QStringLiteral("接口参数文件"), ParameterFile::resolveExtensionPath(config, name)});
    }
    const bool provision = m_args.command == QLatin1String("provision");
    if (provision || m_args.command == QLatin1String("records"))
        files.append({QStringLiteral("记录库"), ProvisionRecords::isUrl(m_args.value("record")) ? QString()
                                                                                        : m_args.value("record")});
    if (provision)
        files.append({QStringLiteral("本机记录日志"),
                      m_args.isSet("journal") ? m_args.value("journal") : ProvisionJournal::defaultPath()});
    return files;
}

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
    if (m_args.isSet("log")) {
        // The log is appended to: never to a file the command reads or writes.
        for (const auto &[what, path] : filesInUse())
            if (!path.isEmpty() && inputfile::sameFile(m_args.value("log"), path))
                return usage(QStringLiteral("--log %1 与%2是同一个文件：日志会写进它").arg(m_args.value("log"), what));
        if (!m_print.log.open(m_args.value("log"), &error))
            return usage(error);
    }
    const CliCommand *command = clicommands::find(m_args.command, m_args.args);
    if (command->standalone)
        return command->run(*this);
    // Two files are compared without a device.
    if (m_args.command == QLatin1String("diff") && m_args.isSet("other")) {
        const int prepared = prepare();
        return prepared != Success ? prepared : command->run(*this);
    }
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

    m_scriptFailuresBefore = m_session.reporter().scriptFailures();
    int result = command->run(*this);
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
    s.setPortWriteBack(false); // a provisioning run leaves its input files alone
    s.state().checksumMask = !m_args.isSet("no-mask");
    ReplyTimeouts &timeouts = s.protocol().timeouts;
    if (m_args.replyTimeoutMs >= 0)
        timeouts.overrideReplyTimeout(m_args.replyTimeoutMs);

    const bool verbose = m_args.isSet("verbose");
    const bool rtuCommand = m_args.command == QLatin1String("rtu");
    const bool rtuSet = rtuCommand && m_args.args.value(0) == QLatin1String("set");
    // The I/O panel's own traffic lines ("... 发送：", "... 接收：") count as
    // traces too, but for the send line of "rtu set".
    Reporter &reporter = s.reporter();
    QObject::connect(&reporter, &Reporter::logLine, [=](const QString &line) {
        const bool sent = line.contains(QStringLiteral(" 发送："));
        const bool rtuTrace = rtuCommand && (sent || line.contains(QStringLiteral(" 接收：")));
        if (m_logAside)
            m_print.err(line);
        else if (verbose || (!isTrace(line) && !rtuTrace) || (rtuSet && sent))
            m_print.out(line);
    });
    QObject::connect(&reporter, &Reporter::controlDialogueLine, [this](const QString &line) { m_print.text(line); });
    QObject::connect(&reporter, &Reporter::inform, [this](const QString &text) { m_print.err(text); });
    // Received data: what "send" and "listen" are for, and for the other
    // commands the bytes that waited on the line before a reply.
    QObject::connect(&reporter, &Reporter::dialogueLine, [this](const QString &line) { m_print.text(line); });
    if (m_args.command == QLatin1String("send") || m_args.command == QLatin1String("listen"))
        s.state().showHex = m_args.isSet("hex");
    if (m_args.command == QLatin1String("run"))
        QObject::connect(&reporter, &Reporter::commandOutput, [this](const QString &line) { m_print.text(line); });

    QString scriptPath = m_args.value("script");
    QString error, scriptError;
    if (!m_args.isSet("script")) {
        QStringList lookedAt;
        scriptPath = findDeviceScript(m_args.value("config"), &lookedAt);
        // Modbus needs no device script.
        if (scriptPath.isEmpty() && rtuCommand)
            s.setModbusOnly(true);
        else if (scriptPath.isEmpty())
            return usage(QStringLiteral("找不到设备脚本 script.js，已查找：%1（可用 --script 指定）")
                             .arg(lookedAt.join(QStringLiteral("、"))));
    }
    if (!scriptPath.isEmpty() && !s.script().loadScriptFile(scriptPath, &error, &scriptError))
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
    if (interface && !s.state().interfaceListShown)
        return usage(QStringLiteral("%1 没有接口参数文件").arg(m_args.value("config")));
    m_list = interface ? &s.lists().interface : &s.lists().main;
    if (m_args.command == QLatin1String("write")) {
        s.state().activeChannel = interface ? channels::Interface : s.state().mainChannel;
        for (const QString &edit : std::as_const(m_args.args))
            if (const int bad = applyEdit(*m_list, edit); bad != Success)
                return bad;
    }
    if (m_args.isSet("access-code") && accesscodes::levelFor(m_args.value("access-code")) == 0)
        return usage(QStringLiteral("授权码无效"));
    if (m_args.command == QLatin1String("send")) {
        if (m_args.isSet("hex") || m_args.isSet("crc"))
            if (const QString bad = TransparentTest::hexInputError(m_args.args.value(0)); !bad.isEmpty())
                return usage(bad);
        if (TransparentTest::inputBytes(sendData(), m_args.isSet("hex")).isEmpty())
            return usage(QStringLiteral("没有要发送的数据"));
    }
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
    const QString why = parameteredits::edit(m_session.parameters(), list, number, text, true);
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
        const int failuresBefore = s.reporter().scriptFailures();
        s.toggleSerialPort(port, m_args.value("baud"), m_args.value("format"));
        if (s.reporter().scriptFailures() != failuresBefore)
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
    if (m_session.reporter().scriptFailures() != m_scriptFailuresBefore)
        return BadUsage;
    // A parameter file without a row to read is bad input, not the device's.
    if (m_session.reporter().hasResult() && m_session.reporter().result().status == NothingToRead)
        return BadUsage;
    return DeviceFailed;
}

int Dtuctl::ports()
{
    for (const QString &name : DeviceChannel::probeSerialPorts())
        m_print.out(name);
    return Success;
}

int Dtuctl::provision()
{
    return provisionCommand(m_args, {[this](const QString &line) { m_print.out(line); },
                                     [this](const QString &line) { m_print.err(line); }});
}

int Dtuctl::records()
{
    return recordsCommand(m_args, {[this](const QString &line) { m_print.out(line); },
                                   [this](const QString &line) { m_print.err(line); }});
}

int Dtuctl::mode()
{
    // A fresh session cannot know the device's mode: always sent.
    const int result = m_session.protocol().switchWorkMode(m_args.number, true);
    if (result == PortClosed)
        return usage(QStringLiteral("工作模式只能通过串口切换"));
    return done(result == Ok);
}

int Dtuctl::read()
{
    if (m_args.isSet("interface"))
        m_session.protocol().selectChannel(channels::Interface);
    if (!m_session.parameters().readParameters())
        return failure();
    for (int i = 0; i < m_list->size(); ++i) {
        const ParameterRow &row = m_list->row(i);
        if (!row.isHeader())
            m_print.fields({row.number, row.name, row.valueText, row.hexValue});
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
        m_session.protocol().selectChannel(channels::Interface);
    const int failures = m_args.isSet("all") ? io.batchWrite(*m_list) : io.writePendingRows();
    if (failures < 0)
        return failure();
    const QStringList locked = io.lockedRowsLeftOut();
    if (!locked.isEmpty())
        m_print.err(QStringLiteral("参数 %1 需要授权码（--access-code）才能写入，未写入").arg(locked.join(QStringLiteral("、"))));
    // Read back: an acknowledged row the device does not hold is a failure.
    // The read's own lines go to standard error; the output gets a line for
    // each row that differs.
    bool verified = true;
    if (m_args.isSet("verify")) {
        m_logAside = true;
        const ParameterIo::Verification v = io.verifyWritten(*m_list, io.lastWritten());
        m_logAside = false;
        for (const QString &line : v.lines)
            m_print.out(line);
        m_print.err(v.summary());
        verified = v.passed();
    }
    return failures == 0 && locked.isEmpty() && verified ? Success : failure();
}

int Dtuctl::diff()
{
    // The output is the rows that differ; what the read says goes aside.
    m_logAside = true;
    ParameterTable other;
    ParameterComparison comparison;
    const bool files = m_args.isSet("other");
    if (files) {
        QString error;
        if (!m_session.files().loadRowsOf(m_args.value("other"), other, &error))
            return usage(error);
        comparison = ParameterComparison::compare(*m_list, other, false);
    } else {
        if (m_args.isSet("interface"))
            m_session.protocol().selectChannel(channels::Interface);
        if (!m_session.parameters().readDeviceCopy(other)) {
            // Nothing was compared: not the same as "different". The read's
            // own result says why, on standard error.
            const int why = failure();
            return why == DeviceFailed ? int(NotCompared) : why;
        }
        comparison = ParameterComparison::compare(*m_list, other, true);
    }
    for (const RowComparison &r : comparison.rows)
        if (r.differs())
            m_print.fields({r.number, r.name, ParameterComparison::valueOrHex(r.mineText, r.mineHex),
                            ParameterComparison::valueOrHex(r.theirsText, r.theirsHex)});
    const int differing = comparison.differing();
    const int compared = int(comparison.rows.size()) - comparison.notRead();
    QString summary = differing == 0 ? QStringLiteral("%1 个参数全部相同").arg(compared)
                                     : QStringLiteral("%1 个参数中 %2 个不同").arg(compared).arg(differing);
    if (comparison.notRead() > 0)
        summary += QStringLiteral("（另有 %1 个参数不读取，无法比较）").arg(comparison.notRead());
    m_print.err(summary);
    return differing == 0 ? Success : DeviceFailed;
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
    const SendOutcome sent = m_session.transparent().send(data, hexMode, QString::number(m_args.repeat));
    if (sent.complete())
        return Success;
    m_print.err(QStringLiteral("发送未完成：%1 次中发出 %2 次（%3 字节）").arg(sent.asked).arg(sent.sent).arg(sent.bytes));
    return failure();
}

int Dtuctl::listen()
{
    m_session.state().receiveRoute = ReceiveRoute::Dialogue;
    m_session.pump().setEnabled(true);
    QEventLoop wait;
    QTimer::singleShot(std::chrono::seconds(m_args.listenSeconds), &wait, &QEventLoop::quit);
    QObject::connect(&m_session.channel(), &DeviceChannel::serialLost, &wait, &QEventLoop::quit);
    QObject::connect(&m_session.channel(), &DeviceChannel::tcpDisconnected, &wait, &QEventLoop::quit);
    wait.exec();
    m_session.pump().finish(); // what came last, and the batch still open
    return m_channelLost ? ChannelFailed : Success;
}

int Dtuctl::runNamedCommand()
{
    const QVector<ButtonEntry> buttons = m_session.files().document().buttons();
    const auto it = std::find_if(buttons.begin(), buttons.end(),
                                 [this](const ButtonEntry &b) { return b.name == m_args.args[0]; });
    if (it == buttons.end())
        return usage(QStringLiteral("%1 中没有命令“%2”").arg(m_args.value("config"), m_args.args[0]));
    switch (m_session.commands().run(it->name, it->onClick, it->onReply)) {
    case CommandRunner::Outcome::Answered: return Success;
    case CommandRunner::Outcome::Refused:
    case CommandRunner::Outcome::NoReply: return DeviceFailed;
    case CommandRunner::Outcome::LineLost: return ChannelFailed;
    case CommandRunner::Outcome::ScriptFailed:
    case CommandRunner::Outcome::BadDefinition: return BadUsage;
    case CommandRunner::Outcome::NotRun:
    case CommandRunner::Outcome::Cancelled: break;
    }
    return failure();
}

namespace {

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

} // namespace

// --reply-timeout is the slave's turnaround for the rtu commands: the line
// time of the frames is added to it.
void Dtuctl::setTurnaround(ModbusIo &io) const
{
    io.setTurnaroundMs(m_args.replyTimeoutMs >= 0 ? m_args.replyTimeoutMs : ModbusIo::DefaultTurnaroundMs);
}

int Dtuctl::rtuSet()
{
    m_session.state().slaveAddress = m_args.slave;
    ModbusIo io(m_session.protocol(), m_session.reporter(), m_session.state());
    setTurnaround(io);
    // Only the one write asked for: there are no rocker switches to follow.
    // A failure is in the log already.
    ModbusIo::Result result;
    if (!runExchange(io, [&] { return io.startWrite(m_args.output, m_args.outputOn); }, &result))
        return failure();
    if (result.kind != ModbusIo::Result::Ok)
        return failure();
    m_print.out(modbusframe::writeResultText(m_args.output, result, io.turnaroundMs()));
    return Success;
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
int Dtuctl::rtuRead()
{
    m_session.state().slaveAddress = m_args.slave;
    ModbusIo io(m_session.protocol(), m_session.reporter(), m_session.state());
    setTurnaround(io);
    RtuReading reading;
    bool read = false;
    QObject::connect(&io, &ModbusIo::blockRead, [&](const IoSnapshot &values) {
        reading = {QDateTime::currentDateTime(), values};
        read = true;
    });
    const int asked = m_args.repeat;
    int done = 0;
    int failed = 0;
    int late = 0;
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
        // The log has said why a read failed. Each read stands alone: the
        // series goes on.
        late += result.kind == ModbusIo::Result::Late;
        if (result.kind != ModbusIo::Result::Ok || !read)
            ++failed;
        else if (m_csv.isOpen() && !m_csv.append(reading, &csvError))
            break;
        if (m_channelLost)
            break;
    }
    if (asked > 1 && (failed > 0 || done < asked)) {
        QString summary = QStringLiteral("%1 次读取中 %2 次失败").arg(asked).arg(failed);
        if (late > 0)
            summary += QStringLiteral("（其中 %1 次应答迟到）").arg(late);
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

