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
    int asked = 0; // -1: until stopped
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
    // Repeats until asked to stop (or the line goes), whatever the count.
    bool untilStopped = false;
    // A line that takes no byte for this long counts as stalled: the send
    // ends there.
    int stallMs = 3000;
};

// The transparent transmission test: raw data out through the device,
// whatever comes back shown by the receive pump.
class TransparentTest
{
public:
    // The longest input sent: its echo stays one line the dialogue can show.
    static constexpr int MaxInputChars = 100000;

    TransparentTest(DeviceProtocol &protocol, Reporter &reporter, const RunState &state)
        : m_protocol(protocol), m_reporter(reporter), m_state(state)
    {
    }

    // The input window's text as bytes: in hex mode white space (spaces,
    // tabs, line breaks) is dropped and the rest read as hex pairs (an odd
    // last digit dropped), and a text with any other character gives
    // nothing; otherwise the text's own bytes (GBK).
    static QByteArray inputBytes(const QString &text, bool hexMode);
    // Why a hex-mode input cannot be sent (a character that is neither a
    // hex digit nor white space); empty when it can.
    static QString hexInputError(const QString &text);
    // "MODBUSCRC": the input read as hex pairs with the Modbus CRC appended,
    // written back as hex text. An input that is no hex stays as it is.
    static QString appendModbusCrc(const QString &text);
    // "09:30:05.042 发送数据：{41 42 }AB[10次]"
    static QString sentLine(const QTime &time, const QByteArray &bytes, bool hexMode, const QString &repeatText);

    // "发送数据": sends the input `repeatText` times, echoing once at the
    // end. The window clears its input when the outcome is complete. Events
    // are processed between repetitions so the window stays responsive and
    // received data show up meanwhile. Bytes are handed to the system as the
    // line takes them, and only what it took is counted: a send cut short
    // (the port lost, a stalled line, Stop) counts
    // and echoes what went, and nothing is left queued to go out later. The
    // echo names the whole repetitions; the counter every byte. One refused
    // (device busy) or with nothing sent echoes nothing. An input longer
    // than MaxInputChars, or hex input with a character that is neither a
    // hex digit nor white space, is refused with a message and nothing sent.
    // `appendCrc`: every repetition carries the Modbus CRC of the data after it.
    SendOutcome send(const QString &input, bool hexMode, const QString &repeatText, const SendPace &pace = {},
                     bool appendCrc = false);

private:
    DeviceProtocol &m_protocol;
    Reporter &m_reporter;
    const RunState &m_state;
};
