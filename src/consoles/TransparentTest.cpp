#include "consoles/TransparentTest.h"

#include "link/GbkText.h"
#include "link/HexCodec.h"
#include "link/TrafficText.h"
#include "params/ParameterFile.h"
#include "protocol/CommandFrame.h"
#include "session/Session.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>

QByteArray TransparentTest::inputBytes(const QString &text, bool hexMode)
{
    if (!hexMode)
        return gbk::encode(text);
    QString digits = text;
    digits.remove(QLatin1Char(' '));
    return hex::hexTextToBytes(digits);
}

QString TransparentTest::appendModbusCrc(const QString &text)
{
    const QByteArray bytes = inputBytes(text, true);
    return hex::bytesToHexText(bytes + hex::modbusCrcBytes(bytes));
}

QString TransparentTest::sentLine(const QTime &time, const QByteArray &bytes, bool hexMode, const QString &repeatText)
{
    QString line = traffictext::timeStamp(time) + QStringLiteral(" 发送数据：");
    if (hexMode)
        line += QLatin1Char('{') + hex::bytesToTraceText(bytes) + QLatin1Char('}');
    return line + gbk::decode(bytes) + QLatin1Char('[') + repeatText + QStringLiteral("次]");
}

SendOutcome TransparentTest::send(const QString &input, bool hexMode, const QString &repeatText, const SendPace &pace)
{
    SendOutcome outcome;
    if (input.size() > MaxInputChars) {
        emit m_session.inform(QStringLiteral("发送数据过长：%1 个字符，最多 %2 个字符，未发送").arg(input.size()).arg(MaxInputChars));
        return outcome;
    }
    if (!m_session.requireOpenChannel())
        return outcome;
    const QByteArray data = inputBytes(input, hexMode);
    if (data.isEmpty())
        return outcome;
    DeviceOperation op(m_session.operations());
    if (!op)
        return outcome;
    outcome.started = true;
    outcome.asked = repeatText.toInt();

    // Counted as the bytes leave (what was queued less what still waits),
    // so the counter never shows what a lost port swallowed.
    DeviceChannel &channel = m_session.channel();
    qint64 queuedBytes = 0;
    auto countLeft = [&] {
        if (!channel.isOpen())
            return; // what still waited is gone with the port
        const qint64 left = queuedBytes - channel.bytesToWrite();
        if (left > outcome.bytes) {
            m_session.addSentBytes(quint32(left - outcome.bytes));
            outcome.bytes = left;
        }
    };
    QElapsedTimer progress;
    progress.start();
    // Lets the event loop run (pending events at least once, so received
    // data show up between repetitions) until at most `limit` bytes wait to
    // leave, the port goes, or the line stalls. False when it stalled.
    auto drainTo = [&](qint64 limit) {
        OperationYield yield(m_session.operations());
        QCoreApplication::processEvents();
        countLeft();
        while (channel.isOpen() && channel.bytesToWrite() > limit && !m_session.shutdownRequested) {
            if (progress.elapsed() >= StallMs)
                return false;
            const qint64 before = outcome.bytes;
            QEventLoop wait;
            QTimer::singleShot(20, &wait, &QEventLoop::quit);
            QObject::connect(&channel, &DeviceChannel::bytesWritten, &wait, &QEventLoop::quit);
            wait.exec();
            countLeft();
            if (outcome.bytes != before)
                progress.restart();
        }
        return true;
    };
    auto stopped = [&] { return m_session.shutdownRequested || (pace.stopRequested && pace.stopRequested()); };
    // Waits, with the event loop running, until `deadlineMs` after the
    // first repetition; false when stopped or the port went meanwhile.
    QElapsedTimer paced;
    paced.start();
    auto waitUntil = [&](qint64 deadlineMs) {
        OperationYield yield(m_session.operations());
        while (!stopped() && channel.isOpen()) {
            const qint64 left = deadlineMs - paced.elapsed();
            if (left <= 0)
                return true;
            QEventLoop wait;
            QTimer::singleShot(int(std::min<qint64>(left, 20)), Qt::PreciseTimer, &wait, &QEventLoop::quit);
            wait.exec();
        }
        return false;
    };
    int queued = 0;
    bool flowing = true;
    while (flowing && queued < outcome.asked && !stopped()) {
        if (pace.intervalMs > 0 && queued > 0) {
            flowing = drainTo(0);
            if (!flowing || !waitUntil(qint64(queued) * pace.intervalMs))
                break;
        }
        if (!m_session.protocol().sendRaw(data))
            break;
        ++queued;
        queuedBytes += data.size();
        flowing = drainTo(MaxQueuedBytes);
    }
    if (flowing)
        drainTo(0);
    countLeft();

    outcome.sent = int(outcome.bytes / data.size());
    outcome.channelLost = !channel.isOpen();
    if (outcome.sent > 0) {
        const QString times = outcome.complete() ? repeatText : QString::number(outcome.sent);
        emit m_session.dialogueLine(sentLine(QTime::currentTime(), data, hexMode, times));
    }
    return outcome;
}

bool CommandRunner::parseDefinition(const QString &text, CommandDefinition *out)
{
    ParameterFile command;
    if (!command.parse(text, nullptr))
        return false;
    CommandDefinition d;
    const QString type = command.text("TYPE");
    if (type == QLatin1String("PACKET")) {
        d.packet = true;
        d.code = hex::commandCodeFromText(command.text("CMD"));
        d.bytes = hex::hexTextToBytes(command.text("DATA"));
    } else if (type == QLatin1String("HEX")) {
        d.bytes = hex::hexTextToBytes(command.text("DATA"));
        d.trace = QStringLiteral("下行HEX：") + command.text("DATA");
    } else if (type == QLatin1String("ASCII")) {
        d.bytes = gbk::encode(command.text("CMD"));
        d.trace = QStringLiteral("下行ASCII：") + command.text("CMD");
    } else {
        d.bytes = gbk::encode(text);
    }
    *out = d;
    return true;
}

CommandRunner::Outcome CommandRunner::run(const QString &name, const QString &onClick, const QString &onReply)
{
    DeviceOperation op(m_session.operations());
    if (!op)
        return Outcome::NotRun;
    auto output = [this](const QString &line) { emit m_session.commandOutput(line); };
    output(QLatin1Char('[') + name + QLatin1Char(']'));
    ScriptHost &script = m_session.script();
    const ScriptResult clicked = script.evaluate(onClick);
    if (!clicked.ok) {
        m_session.reportScriptError(clicked.error);
        return Outcome::ScriptFailed;
    }
    auto tooLong = [&](const QString &what, qsizetype size, int limit) {
        output(QStringLiteral("命令定义错误：%1过长（%2，最多 %3），未发送").arg(what).arg(size).arg(limit));
        return Outcome::BadDefinition;
    };
    if (clicked.text.size() > MaxDefinitionChars)
        return tooLong(QStringLiteral("OnClick 的结果"), clicked.text.size(), MaxDefinitionChars);
    CommandDefinition command;
    if (!parseDefinition(clicked.text, &command)) {
        output(QStringLiteral("命令定义错误：OnClick 的结果不是 JSON 对象，未发送：") + clicked.text);
        return Outcome::BadDefinition;
    }
    if (command.bytes.size() > MaxCommandBytes)
        return tooLong(QStringLiteral("命令数据"), command.bytes.size(), MaxCommandBytes);
    if (!m_session.requireOpenChannel())
        return Outcome::NotRun;
    DeviceProtocol &protocol = m_session.protocol();
    // Through the channel in use, so commands also work over the TCP
    // maintenance link. Each kind traces what it sent, once it went out.
    bool sent;
    if (command.packet) {
        QByteArray bytes;
        if (!protocol.buildCommandFrame(command.code, command.bytes, &bytes))
            return Outcome::ScriptFailed;
        if (!frame::fitsLengthField(bytes))
            return tooLong(QStringLiteral("命令帧"), bytes.size(), frame::MaxFrameSize);
        sent = protocol.transmit(bytes);
    } else {
        sent = protocol.send(command.bytes);
        if (sent && !command.trace.isEmpty())
            emit m_session.logLine(command.trace);
    }
    if (!sent)
        return Outcome::NotRun;
    // The wait traces a reply it collected; that nothing came is said here.
    // A frame tells where it ends; raw data and text only fall quiet.
    const QByteArray reply = protocol.waitForReply(protocol.timeouts.commandWindow,
                                                   command.packet ? ReplyEnd::WholeFrame : ReplyEnd::QuietGap);
    if (reply.isEmpty())
        emit m_session.logLine(traffictext::upTrace(reply));
    script.setGlobal(QStringLiteral("hexinput"), hex::bytesToHexText(reply));
    const ScriptResult answered = script.evaluate(onReply);
    if (!answered.ok) {
        m_session.reportScriptError(answered.error);
        return Outcome::ScriptFailed;
    }
    output(answered.text);
    return reply.isEmpty() ? Outcome::NoReply : Outcome::Answered;
}
