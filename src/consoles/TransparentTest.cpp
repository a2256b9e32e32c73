#include "consoles/TransparentTest.h"

#include "link/GbkText.h"
#include "link/HexCodec.h"
#include "link/TrafficText.h"
#include "params/ParameterFile.h"
#include "session/Session.h"

#include <QCoreApplication>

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

bool TransparentTest::send(const QString &input, bool hexMode, const QString &repeatText)
{
    if (!m_session.requireOpenChannel())
        return false;
    const QByteArray data = inputBytes(input, hexMode);
    if (data.isEmpty())
        return false;
    DeviceOperation op(m_session.operations());
    if (!op)
        return false;
    const int count = repeatText.toInt();
    int sent = 0;
    while (sent < count && m_session.protocol().sendRaw(data)) {
        m_session.addSentBytes(quint32(data.size()));
        ++sent;
        {
            OperationYield yield(m_session.operations());
            QCoreApplication::processEvents();
        }
        if (m_session.shutdownRequested)
            break;
    }
    if (sent == 0)
        return false;
    const QString times = sent == count ? repeatText : QString::number(sent);
    emit m_session.dialogueLine(sentLine(QTime::currentTime(), data, hexMode, times));
    return sent == count;
}

bool CommandRunner::run(const QString &name, const QString &onClick, const QString &onReply)
{
    DeviceOperation op(m_session.operations());
    if (!op)
        return false;
    auto output = [this](const QString &line) { emit m_session.commandOutput(line); };
    output(QLatin1Char('[') + name + QLatin1Char(']'));
    ScriptHost &script = m_session.script();
    const ScriptResult clicked = script.evaluate(onClick);
    if (!clicked.ok) {
        emit m_session.inform(clicked.error);
        return false;
    }
    ParameterFile command;
    if (!command.parse(clicked.text, nullptr)) {
        output(QStringLiteral("命令定义错误：OnClick 的结果不是 JSON 对象，未发送：") + clicked.text);
        return false;
    }
    if (!m_session.requireOpenChannel())
        return false;
    DeviceProtocol &protocol = m_session.protocol();
    const QString type = command.text("TYPE");
    // Through the channel in use, so commands also work over the TCP
    // maintenance link. Each kind traces what it sent, once it went out.
    QByteArray bytes;
    QString trace;
    if (type == QLatin1String("PACKET")) {
        if (!protocol.buildCommandFrame(hex::commandCodeFromText(command.text("CMD")),
                                        hex::hexTextToBytes(command.text("DATA")), &bytes))
            return false;
        protocol.transmit(bytes);
    } else {
        if (type == QLatin1String("HEX")) {
            bytes = hex::hexTextToBytes(command.text("DATA"));
            trace = QStringLiteral("下行HEX：") + command.text("DATA");
        } else if (type == QLatin1String("ASCII")) {
            bytes = gbk::encode(command.text("CMD"));
            trace = QStringLiteral("下行ASCII：") + command.text("CMD");
        } else {
            bytes = gbk::encode(clicked.text);
        }
        if (m_session.channel().sendBytes(bytes) && !trace.isEmpty())
            emit m_session.logLine(trace);
    }
    const QByteArray reply = protocol.waitForReply(protocol.timeouts.commandWindow);
    emit m_session.logLine(traffictext::upTrace(reply));
    script.setGlobal(QStringLiteral("hexinput"), hex::bytesToHexText(reply));
    const ScriptResult answered = script.evaluate(onReply);
    if (!answered.ok)
        emit m_session.inform(answered.error);
    else
        output(answered.text);
    return !reply.isEmpty();
}
