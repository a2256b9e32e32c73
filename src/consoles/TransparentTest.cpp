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
#include <cctype>

QByteArray TransparentTest::inputBytes(const QString &text, bool hexMode)
{
    if (!hexMode)
        return gbk::encode(text);
    if (!hexInputError(text).isEmpty())
        return {};
    QString digits;
    digits.reserve(text.size());
    for (const QChar c : text)
        if (!c.isSpace())
            digits += c;
    return hex::hexTextToBytes(digits);
}

QString TransparentTest::hexInputError(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isSpace() || isxdigit(c.unicode()) && c.unicode() < 0x80)
            continue;
        const QString shown = c.isPrint() ? QString(c) : QStringLiteral("U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
        return QCoreApplication::translate("DeviceTexts", "十六进制数据中有非法字符“%1”（第 %2 个字符），未发送")
            .arg(shown)
            .arg(i + 1);
    }
    return {};
}

QString TransparentTest::appendModbusCrc(const QString &text)
{
    if (!hexInputError(text).isEmpty())
        return text;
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

SendOutcome TransparentTest::send(const QString &input, bool hexMode, const QString &repeatText, const SendPace &pace,
                                  bool appendCrc)
{
    SendOutcome outcome;
    if (input.size() > MaxInputChars) {
        m_reporter.tellUser(QCoreApplication::translate("DeviceTexts", "发送数据过长：%1 个字符，最多 %2 个字符，未发送")
                                .arg(input.size())
                                .arg(MaxInputChars));
        return outcome;
    }
    if (hexMode) {
        if (const QString error = hexInputError(input); !error.isEmpty()) {
            m_reporter.tellUser(error);
            return outcome;
        }
    }
    if (!m_protocol.requireOpenChannel())
        return outcome;
    QByteArray data = inputBytes(input, hexMode);
    if (data.isEmpty())
        return outcome;
    if (appendCrc)
        data += hex::modbusCrcBytes(data);
    DeviceOperation op(m_protocol.operations());
    if (!op)
        return outcome;
    outcome.started = true;
    outcome.asked = pace.untilStopped ? -1 : repeatText.toInt();

    // Each repetition is handed to the system as the line takes it, with no
    // buffer of the program's own in between: the counter and the echo say
    // what the system took, and that is what the peer gets even when the
    // send stops on a stalled line.
    DeviceLink &link = m_protocol.link();
    DeviceChannel &channel = link.channel();
    auto stopped = [&] { return m_state.stopping() || (pace.stopRequested && pace.stopRequested()); };
    // Lets the event loop run for `ms` (received data show up, Stop works).
    auto pause = [&](int ms) {
        OperationYield yield(m_protocol.operations());
        QEventLoop wait;
        QTimer::singleShot(ms, Qt::PreciseTimer, &wait, &QEventLoop::quit);
        wait.exec();
    };
    QElapsedTimer progress;
    progress.start();
    // What an earlier exchange left in the program's buffer goes first.
    while (channel.isOpen() && channel.bytesToWrite() > 0 && progress.elapsed() < pace.stallMs && !stopped())
        pause(5);
    // Waits, with the event loop running, until `deadlineMs` after the
    // first repetition; false when stopped or the port went meanwhile.
    QElapsedTimer paced;
    paced.start();
    auto waitUntil = [&](qint64 deadlineMs) {
        while (!stopped() && channel.isOpen()) {
            const qint64 left = deadlineMs - paced.elapsed();
            if (left <= 0)
                return true;
            pause(int(std::min<qint64>(left, 20)));
        }
        return false;
    };
    QByteArray unsent; // the rest of the repetition under way
    int begun = 0;
    while (!stopped()) {
        if (unsent.isEmpty()) {
            if (begun == outcome.asked)
                break;
            if (pace.intervalMs > 0 && begun > 0 && !waitUntil(qint64(begun) * pace.intervalMs))
                break;
            {
                // Between repetitions: the window answers, received data show.
                OperationYield yield(m_protocol.operations());
                QCoreApplication::processEvents();
            }
            if (stopped() || !channel.isOpen())
                break;
            m_protocol.clearLine();
            unsent = data;
            ++begun;
            if (m_state.tracesTraffic())
                m_reporter.log(TrafficKind::DataSent, traffictext::downTrace(data), data);
        }
        const qint64 taken = channel.writeNow(unsent);
        if (taken < 0)
            break; // the line went
        if (taken > 0) {
            outcome.bytes += taken;
            link.addSentBytes(quint32(taken));
            unsent.remove(0, taken);
            progress.restart();
        } else if (progress.elapsed() >= pace.stallMs) {
            break; // the line takes nothing: stalled
        } else {
            pause(5);
        }
    }

    outcome.sent = int(outcome.bytes / data.size());
    outcome.channelLost = !channel.isOpen();
    if (outcome.sent > 0) {
        const QString times = outcome.complete() ? repeatText : QString::number(outcome.sent);
        m_reporter.dialogue(TrafficKind::DataSent, sentLine(QTime::currentTime(), data, hexMode, times), data);
    }
    return outcome;
}
