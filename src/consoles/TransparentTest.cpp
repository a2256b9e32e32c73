#include "consoles/TransparentTest.h"

#include "link/GbkText.h"
#include "link/HexCodec.h"
#include "link/TrafficText.h"
#include "link/DeviceLink.h"
#include "protocol/DeviceProtocol.h"
#include "protocol/Reporter.h"
#include "protocol/RunState.h"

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
        m_reporter.tellUser(QCoreApplication::translate("DeviceTexts", "发送数据过长：%1 个字符，最多 %2 个字符，未发送")
                                .arg(input.size())
                                .arg(MaxInputChars));
        return outcome;
    }
    if (!m_protocol.requireOpenChannel())
        return outcome;
    const QByteArray data = inputBytes(input, hexMode);
    if (data.isEmpty())
        return outcome;
    DeviceOperation op(m_protocol.operations());
    if (!op)
        return outcome;
    outcome.started = true;
    outcome.asked = repeatText.toInt();

    // Counted as the bytes leave (what was queued less what still waits),
    // so the counter never shows what a lost port swallowed.
    DeviceLink &link = m_protocol.link();
    DeviceChannel &channel = link.channel();
    qint64 queuedBytes = 0;
    auto countLeft = [&] {
        if (!channel.isOpen())
            return; // what still waited is gone with the port
        const qint64 left = queuedBytes - channel.bytesToWrite();
        if (left > outcome.bytes) {
            link.addSentBytes(quint32(left - outcome.bytes));
            outcome.bytes = left;
        }
    };
    QElapsedTimer progress;
    progress.start();
    // Lets the event loop run (pending events at least once, so received
    // data show up between repetitions) until at most `limit` bytes wait to
    // leave, the port goes, or the line stalls. False when it stalled.
    auto drainTo = [&](qint64 limit) {
        OperationYield yield(m_protocol.operations());
        QCoreApplication::processEvents();
        countLeft();
        while (channel.isOpen() && channel.bytesToWrite() > limit && !m_state.shutdownRequested) {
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
    auto stopped = [&] { return m_state.shutdownRequested || (pace.stopRequested && pace.stopRequested()); };
    // Waits, with the event loop running, until `deadlineMs` after the
    // first repetition; false when stopped or the port went meanwhile.
    QElapsedTimer paced;
    paced.start();
    auto waitUntil = [&](qint64 deadlineMs) {
        OperationYield yield(m_protocol.operations());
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
        if (!m_protocol.sendRaw(data))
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
        m_reporter.dialogue(sentLine(QTime::currentTime(), data, hexMode, times));
    }
    return outcome;
}
