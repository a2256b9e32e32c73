#include "consoles/CommandRunner.h"

#include "link/GbkText.h"
#include "link/HexCodec.h"
#include "link/OperationRunner.h"
#include "link/TrafficText.h"
#include "link/DeviceLink.h"
#include "params/ParameterFile.h"
#include "protocol/CommandFrame.h"
#include "protocol/DeviceProtocol.h"
#include "protocol/Reporter.h"
#include "script/ScriptHost.h"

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
    DeviceOperation op(m_protocol.operations());
    if (!op)
        return Outcome::NotRun;
    auto output = [this](const QString &line) { m_reporter.commandWindow(line); };
    output(QLatin1Char('[') + name + QLatin1Char(']'));
    const ScriptResult clicked = m_script.evaluate(onClick);
    if (!clicked.ok) {
        m_reporter.reportScriptError(clicked.error);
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
    if (!m_protocol.requireOpenChannel())
        return Outcome::NotRun;
    // Through the channel in use, so commands also work over the TCP
    // maintenance link. Each kind traces what it sent, once it went out.
    bool sent;
    if (command.packet) {
        QByteArray bytes;
        if (!m_protocol.buildCommandFrame(command.code, command.bytes, &bytes))
            return Outcome::ScriptFailed;
        if (!frame::fitsLengthField(bytes))
            return tooLong(QStringLiteral("命令帧"), bytes.size(), frame::MaxFrameSize);
        sent = m_protocol.transmit(bytes);
    } else {
        sent = m_protocol.send(command.bytes);
        if (sent && !command.trace.isEmpty())
            m_reporter.log(TrafficKind::SentFrame, command.trace, command.bytes);
    }
    if (!sent && m_protocol.stopping()) {
        output(resulttexts::text(Operation::CommandRun, Cancelled)); // cancelled before it went
        return Outcome::Cancelled;
    }
    if (!sent)
        return Outcome::NotRun;
    // The wait traces a reply it collected; that nothing came is said here.
    // A frame tells where it ends; raw data and text only fall quiet.
    const QByteArray reply = m_protocol.waitForReply(m_protocol.timeouts.commandWindow,
                                                   command.packet ? ReplyEnd::WholeFrame : ReplyEnd::QuietGap);
    const bool cutOff = reply.isEmpty() || (command.packet && !m_protocol.beginsWithWholeFrame(reply));
    if (cutOff && m_protocol.stopping()) {
        // The user stopped the wait: the silence is no answer to judge.
        output(resulttexts::text(Operation::CommandRun, Cancelled));
        return Outcome::Cancelled;
    }
    if (cutOff && !m_protocol.link().channel().isOpen()) {
        // No reply can come any more: OnReply would only judge the silence
        // or a frame cut in half.
        output(resulttexts::text(Operation::CommandRun, LineLost));
        return Outcome::LineLost;
    }
    if (reply.isEmpty())
        m_reporter.log(TrafficKind::ReceivedFrame, traffictext::upTrace(reply));
    ScriptHost::Turn turn(m_script); // OnReply sees this reply's hexinput
    m_script.setGlobal(QStringLiteral("hexinput"), hex::bytesToHexText(reply));
    const ScriptResult answered = m_script.evaluate(onReply);
    if (!answered.ok) {
        m_reporter.reportScriptError(answered.error);
        return Outcome::ScriptFailed;
    }
    output(answered.text);
    if (reply.isEmpty())
        return Outcome::NoReply;
    // A command frame the device refused (00 F1) was not done, whatever
    // OnReply makes of it.
    if (command.packet && m_protocol.acknowledgement(reply) == Refused)
        return Outcome::Refused;
    return Outcome::Answered;
}
