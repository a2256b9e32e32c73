#pragma once

#include <QByteArray>
#include <QString>
#include <QTime>

#include <functional>

class Session;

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

    explicit TransparentTest(Session &session) : m_session(session) {}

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
    Session &m_session;
};

// What a command-window OnClick result asks for: a command frame (TYPE
// "PACKET": its code and data) or bytes sent as they are ("HEX" data,
// "ASCII" text, or for any other type the result's own text), with the log
// line that traces the raw kinds.
struct CommandDefinition
{
    bool packet = false;
    quint16 code = 0;
    QByteArray bytes; // the frame's data for a packet, else what is sent
    QString trace;    // empty: nothing traced
};

// The command window: commands that the parameter file defines, run by
// their OnClick and OnReply expressions.
class CommandRunner
{
public:
    explicit CommandRunner(Session &session) : m_session(session) {}

    // The longest OnClick result read, and the most bytes one command
    // sends: a packet's whole frame must also fit its 16-bit length field.
    static constexpr int MaxDefinitionChars = 256 * 1024;
    static constexpr int MaxCommandBytes = 0xFFFF;

    // OnClick's result read as a command; false when it is no JSON object.
    // Pure, so the text a parameter file can produce is checked on its own.
    static bool parseDefinition(const QString &text, CommandDefinition *out);

    // How a run ended: answered; no reply came; an expression failed (the
    // message has been shown); OnClick gave no command object; nothing was
    // sent (device busy, no channel).
    enum class Outcome { Answered, NoReply, ScriptFailed, BadDefinition, NotRun };

    // Runs one command; the window's output lines leave through
    // Session::commandOutput.
    Outcome run(const QString &name, const QString &onClick, const QString &onReply);

private:
    Session &m_session;
};
