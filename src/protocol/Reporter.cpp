#include "protocol/Reporter.h"

#include "link/OperationRunner.h"

Reporter::Reporter(OperationRunner &operations, QObject *parent) : QObject(parent), m_operations(operations)
{
    qRegisterMetaType<ResultKey>();
    connect(&operations, &OperationRunner::refused, this, [this] { emit logLine(busyText()); });
}

void Reporter::traceReply(const QString &line)
{
    emit logLine(line);
    emit replyTraced(line);
}

void Reporter::showResult(const ResultKey &key)
{
    const QString text = resulttexts::text(key);
    if (text.isEmpty())
        return; // no text for this outcome: the panel keeps what it said
    m_result = key;
    m_hasResult = true;
    emit resultText(text, key);
}

void Reporter::reportResult(Operation operation, int status)
{
    showResult(operation, status);
    logResultPanel();
}

void Reporter::restoreResult(bool had, const ResultKey &key)
{
    if (had) {
        showResult(key);
        return;
    }
    m_hasResult = false;
    emit resultText(QString(), ResultKey{});
}

bool Reporter::confirm(const QString &caption, const QString &text)
{
    OperationYield yield(m_operations);
    return ask(caption, text);
}

void Reporter::reportScriptError(const QString &error)
{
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
