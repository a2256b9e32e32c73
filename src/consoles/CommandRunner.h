#pragma once

#include <QByteArray>
#include <QString>

class DeviceProtocol;
class Reporter;
class ScriptHost;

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
    CommandRunner(DeviceProtocol &protocol, ScriptHost &script, Reporter &reporter)
        : m_protocol(protocol), m_script(script), m_reporter(reporter)
    {
    }

    // The longest OnClick result read, and the most bytes one command
    // sends: a packet's whole frame must also fit its 16-bit length field.
    static constexpr int MaxDefinitionChars = 256 * 1024;
    static constexpr int MaxCommandBytes = 0xFFFF;

    // OnClick's result read as a command; false when it is no JSON object.
    // Pure, so the text a parameter file can produce is checked on its own.
    static bool parseDefinition(const QString &text, CommandDefinition *out);

    // How a run ended: answered; a command frame refused (00 F1); no reply
    // came; the line went before a reply (OnReply is not run); an
    // expression failed (the message has been shown); OnClick gave no
    // command object; nothing was sent (device busy, no channel); the user
    // cancelled the wait (OnReply is not run).
    enum class Outcome { Answered, Refused, NoReply, LineLost, ScriptFailed, BadDefinition, NotRun, Cancelled };

    // Runs one command; the window's output lines leave through
    // Reporter::commandOutput.
    Outcome run(const QString &name, const QString &onClick, const QString &onReply);

private:
    DeviceProtocol &m_protocol;
    ScriptHost &m_script;
    Reporter &m_reporter;
};
