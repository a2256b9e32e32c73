#pragma once

#include "protocol/CommandFrame.h"
#include "protocol/ResultTexts.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>

class DeviceLink;
class OperationRunner;
class Reporter;
class ScriptHost;
struct RunState;

// How long each kind of reply may take to start. Front ends and tests
// shorten them; the defaults are what real devices need.
struct ReplyTimeouts
{
    int acknowledge = 9000;   // acknowledgements and data replies
    int signalQuality = 10000;
    int workMode = 500;       // one attempt of the work-mode switch
    int commandWindow = 40000;
    int continuationPolls = 40; // empty 10 ms polls that end a reply
    // A reply that is whole (a command frame whose length and checksum
    // check, a complete Modbus reply) ends its wait once this grace has
    // passed without another byte, instead of after the quiet gap. Off, every
    // reply waits for the quiet gap.
    bool completeWhenWhole = true;
    int minGraceMs = 3; // at least; three character times at a slow baud
    // A device that keeps sending keeps a reply wait open: a wait stops
    // collecting after this long, so the device is not held for ever.
    int maxCollectMs = 60000;
    // ... or once this much has come: the longest reply taken (a parameter
    // reply's length field counts to 65535; the rest stays on the line).
    int maxReplyBytes = 256 * 1024;

    // One value for every first-byte timeout but the work-mode one.
    void overrideReplyTimeout(int ms) { acknowledge = signalQuality = commandWindow = ms; }
};

// What ends a reply wait besides its timeout.
enum class ReplyEnd {
    QuietGap,   // the line has been quiet for the quiet gap: replies of any shape
    WholeFrame, // a whole command frame has come (then a short grace), else the quiet gap
    // A whole frame at the start ends the wait at once; what came behind it
    // goes to the receive pump.
    Acknowledgement,
};

// The device commands: frames out, replies in. Every command is a device
// operation of its own, or joins the one its caller holds. A reply wait runs
// a local event loop stepped every 10 ms, so the window stays responsive and
// timers keep running; the operation yields meanwhile, and the receive pump
// is held for the whole wait so it never takes a reply.
class DeviceProtocol
{
public:
    static constexpr int WorkModeAttempts = 40;
    static constexpr char WorkModePassPhrase[] = "QARNIVOLTEMBU";

    DeviceProtocol(DeviceLink &link, ScriptHost &script, RunState &state, Reporter &reporter);

    ReplyTimeouts timeouts;

    DeviceLink &link() { return m_link; }
    OperationRunner &operations() { return m_operations; }
    // The user cancelled the running operation, or the program closes:
    // its waits end and nothing more goes out.
    bool stopping() const;
    // True when a data path is open; otherwise tells the user so.
    bool requireOpenChannel();

    // Frame with the script's prefix (asked anew for every frame). False
    // when the script fails; the message has then been shown.
    bool buildCommandFrame(quint16 code, const QByteArray &data, QByteArray *frame);
    QByteArray framePrefix() const { return m_framePrefix; }
    // A reply read as the acknowledgement of the last frame built.
    int acknowledgement(const QByteArray &reply) const;
    // A failure after which the channel is no longer open is the line's
    // loss (LineLost); any other status stays as it is.
    int lostOr(int status) const;
    // The reply begins with a whole frame (after leading noise).
    bool beginsWithWholeFrame(const QByteArray &reply) const;
    // Sends bytes on a clean line: whatever was already waiting on it goes
    // to the receive pump as late bytes first, so that it is never taken
    // for the reply to what is sent now. True when the channel took them.
    // After a reply that did not come in time, the line is first let go
    // quiet, so a late reply is not taken for the next one.
    bool send(const QByteArray &bytes);
    void clearLine();
    // Lets the line fall quiet: waits in steps of `stepMs` until `quietSteps`
    // steps in a row brought nothing (at most `maxSteps` steps); what comes
    // meanwhile goes to the receive pump as late bytes (the pump is held, so
    // it takes nothing itself).
    void settleLine(int stepMs, int quietSteps, int maxSteps);
    // Sends a frame; a frame that went out is traced at access level 1.
    bool transmit(const QByteArray &frame);

    QByteArray waitForReply(int timeoutMs, ReplyEnd end = ReplyEnd::WholeFrame);
    // The grace after a whole reply: three character times at the serial
    // port's speed, never less than minGraceMs.
    int graceMs() const;
    // How long `characters` take on the serial line at its speed (0 over
    // TCP).
    int lineTimeMs(int characters) const;

    // Catalogue. Results are ReplyStatus values (or the byte read).
    // sendRaw: true when the channel took the bytes.
    bool sendRaw(const QByteArray &bytes);
    int readDeviceStatus();
    int setDeviceStatus(int state);
    int readSignalQuality();
    int resetDevice();
    // Empty on failure (an empty reply counts as failure too); `status`,
    // when given, receives why.
    QByteArray readVersion(int *status = nullptr);
    QByteArray readImei(int *status = nullptr);
    QByteArray readDeviceClock(int *status = nullptr);
    int setDeviceClock(const QDateTime &now = QDateTime::currentDateTime());
    static QString clockText(const QDateTime &when);
    // The raw reply to a parameter read request; empty when nothing came.
    QByteArray requestParameter(const QByteArray &numbers, int *status = nullptr);
    // Addresses the list of `channel` (the tab on screen) and tells the
    // device to serve it when it may serve another. Ok when nothing had to
    // be told; ListNotServed when the device refused the switch. A busy
    // device changes nothing (ChannelBusy).
    int selectChannel(int channel);
    // Tells the device the list addressed now, if it may serve another.
    int selectAddressedChannel();
    // Sends nothing when the mode is already `mode` (as far as this
    // session knows), unless `always`: a session that has just started
    // cannot know the device's mode.
    int switchWorkMode(int mode, bool always = false);

    // A parameter write (the number is the code, the value the data) and
    // factory defaults: acknowledged commands.
    int sendParameterCommand(quint16 code, const QByteArray &data);
    int restoreDefaults();

    // The command code the script gives for `name`; false when the script
    // fails (the message has then been shown).
    bool scriptCode(const QString &name, quint16 *code);

private:
    // A command whose code the script names, acknowledged or answered with
    // one byte.
    int scriptedAck(const QString &name, const QByteArray &data);
    int scriptedByte(const QString &name, quint16 replyCode, int timeoutMs, Operation operation);
    int exchangeAck(quint16 code, const QByteArray &data);
    QByteArray exchangeData(quint16 code, bool afterPrefix, int *status);
    QByteArray readData(const std::function<bool(quint16 *)> &commandCode, bool afterPrefix, int *status);

    int exchangeByte(quint16 code, quint16 replyCode, int timeoutMs, Operation operation);

    DeviceLink &m_link;
    ScriptHost &m_script;
    RunState &m_state;
    Reporter &m_reporter;
    OperationRunner &m_operations;
    QByteArray m_framePrefix;
    bool m_replyOverdue = false;
};
