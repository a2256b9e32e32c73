#pragma once

#include <QByteArray>
#include <QString>
#include <QTime>

class Session;

// The transparent transmission test: raw data out through the device,
// whatever comes back shown by the receive pump.
class TransparentTest
{
public:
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
    // end. Returns true when every repetition was sent (the window then
    // clears its input). Events are processed between repetitions so the
    // window stays responsive and received data show up meanwhile. Only
    // what the channel took is counted and echoed: a send cut short echoes
    // the number of repetitions that went out; one refused (device busy) or
    // with nothing sent echoes nothing.
    bool send(const QString &input, bool hexMode, const QString &repeatText);

private:
    Session &m_session;
};

// The command window: commands that the parameter file defines, run by
// their OnClick and OnReply expressions.
class CommandRunner
{
public:
    explicit CommandRunner(Session &session) : m_session(session) {}

    // Runs one command; the window's output lines leave through
    // Session::commandOutput. Returns false when the run ended before a
    // reply wait (script error, bad OnClick value, no channel) or no reply
    // came.
    bool run(const QString &name, const QString &onClick, const QString &onReply);

private:
    Session &m_session;
};
