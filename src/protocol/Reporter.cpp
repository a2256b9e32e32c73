/*
 * Routes everything the device operations say to the user into Qt signals. Log and dialogue lines
 * go out twice: as plain text and as timestamped TrafficLine records. The result panel's key is
 * remembered so it can be read back, logged or restored. Questions go through the replaceable ask
 * and choose callbacks while an OperationYield is held on the runner.
 */
#include "protocol/Reporter.h"

#include "link/OperationRunner.h"
#include "link/TrafficText.h"

#include <QDateTime>

Reporter::Reporter(OperationRunner &operations, QObject *parent) : QObject(parent), m_operations(operations)
{
    // Registered so ResultKey and TrafficLine can travel through queued signal connections.
    qRegisterMetaType<ResultKey>();
    qRegisterMetaType<TrafficLine>();
    // A refused second operation is logged as a result line with the busy text.
    connect(&operations, &OperationRunner::refused, this, [this] { log(TrafficKind::Result, busyText()); });
}

void Reporter::log(TrafficKind kind, const QString &line, const QByteArray &bytes)
{
    emit logLine(line);
    emit logged(TrafficLine{QDateTime::currentMSecsSinceEpoch(), kind, line, bytes});
}

void Reporter::dialogue(TrafficKind kind, const QString &line, const QByteArray &bytes)
{
    emit dialogueLine(line);
    emit dialogueLogged(TrafficLine{QDateTime::currentMSecsSinceEpoch(), kind, line, bytes});
}

void Reporter::traceReply(const QByteArray &reply)
{
    const QString line = traffictext::upTrace(reply);
    log(TrafficKind::ReceivedFrame, line, reply);
    emit replyTraced(line);
}

void Reporter::showResult(const ResultKey &key)
{
    const QString text = resulttexts::text(key);
    if (text.isEmpty())
        return; // no text for this outcome: the panel keeps what it said
    // The key is stored only when it has text, so result() always names what the panel shows.
    m_result = key;
    m_hasResult = true;
    emit resultText(text, key);
}

void Reporter::reportResult(Operation operation, int status)
{
    // When the key has no text the panel is left as it was, so the logged line repeats the panel's
    // earlier text, or is empty when there was none.
    showResult(operation, status);
    logResultPanel();
}

void Reporter::restoreResult(bool had, const ResultKey &key)
{
    if (had) {
        showResult(key);
        return;
    }
    // Cleared before the signal, so slots that read hasResult() already see false.
    m_hasResult = false;
    emit resultText(QString(), ResultKey{});
}

bool Reporter::confirm(const QString &caption, const QString &text)
{
    OperationYield yield(m_operations);
    return ask(caption, text);
}

int Reporter::choice(const QString &caption, const QString &text, const QStringList &answers)
{
    OperationYield yield(m_operations);
    return choose(caption, text, answers);
}

void Reporter::reportScriptError(const QString &error)
{
    // Counted before the message goes out, so a slot on inform already sees the new count.
    ++m_scriptFailures;
    emit inform(error);
}

QString Reporter::busyText()
{
    return QStringLiteral("[设备正忙，请等待当前操作完成后再试]");
}

QString Reporter::noChannelText()
{
    return QStringLiteral("数据通道未打开，请先打开串口或建立TCP链接");
}
