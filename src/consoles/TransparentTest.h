#pragma once

#include <QByteArray>
#include <QString>
#include <QTime>

#include <functional>

class DeviceProtocol;
class Reporter;
struct RunState;

// How a send ended: repetitions asked for and sent, bytes that left for
// the line, and whether the channel was lost on the way.
struct SendOutcome
{
    int asked = 0;
    int sent = 0;
    qint64 bytes = 0;
    bool started = false; // false: nothing to send, no channel, device busy
    bool channelLost = false;
    bool complete() const { return started && sent == asked; }
};

// The pace of a repeated send: `intervalMs` from the start of one
// repetition to the start of the next (0: as fast as the line takes them),
// and a question asked between repetitions and while waiting: stop now?
struct SendPace
{
    int intervalMs = 0;
    std::function<bool()> stopRequested;
};

// The transparent transmission test: raw data out through the device,
// whatever comes back shown by the receive pump.
class TransparentTest
{
public:
    // Output waiting to leave is kept below this: a long repeat never piles
    // up its whole volume in memory.
    static constexpr qint64 MaxQueuedBytes = 64 * 1024;
    // A line that takes no byte for this long counts as stalled.
    static constexpr int StallMs = 3000;
    // The longest input sent: its echo stays one line the dialogue can show.
    static constexpr int MaxInputChars = 100000;

    TransparentTest(DeviceProtocol &protocol, Reporter &reporter, const RunState &state)
        : m_protocol(protocol), m_reporter(reporter), m_state(state)
    {
    }

    // The input window's text as bytes: in hex mode spaces are dropped and
    // the rest read as hex pairs (an odd last digit dropped); otherwise the
    // text's own bytes (GBK).
    static QByteArray inputBytes(const QString &text, bool hexMode);
    // "MODBUSCRC": the input read as hex pairs with the Modbus CRC appended,
    // written back as hex text.
    static QString appendModbusCrc(const QString &text);
    // "09:30:05.042 发送数据：{41 42 }AB[10次]"
    static QString sentLine(const QTime &time, const QByteArray &bytes, bool hexMode, const QString &repeatText);

    // "发送数据": sends the input `repeatText` times, echoing once at the
    // end. The window clears its input when the outcome is complete. Events
    // are processed between repetitions so the window stays responsive and
    // received data show up meanwhile. Only bytes that left for the line are
    // counted and echoed: a send cut short (the port lost) echoes the whole
    // repetitions that went out; one refused (device busy) or with nothing
    // sent echoes nothing. A send stopped by `pace` echoes the repetitions
    // that went out, like one cut short. An input longer than
    // MaxInputChars is refused with a message and nothing sent.
    SendOutcome send(const QString &input, bool hexMode, const QString &repeatText, const SendPace &pace = {});

private:
    DeviceProtocol &m_protocol;
    Reporter &m_reporter;
    const RunState &m_state;
};
