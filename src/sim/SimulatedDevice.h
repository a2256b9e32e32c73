#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QRandomGenerator>
#include <QTimer>
#include <QString>

#include <functional>
#include <memory>

class LinePacer;
class ScriptHost;

// Misbehaviour a simulated device can show, for tests and demonstrations.
struct DeviceFaults
{
    bool silent = false;        // never answers
    bool refuseAll = false;     // every command refused with 00 F1
    bool refuseWrites = false;  // parameter writes refused, the rest answered
    bool badChecksum = false;   // replies carry a wrong checksum
    bool noHeader = false;      // replies lack the AA 55 header
    bool leadingJunk = false;   // 0D 0A (or these bytes) before every reply
    QByteArray junkBytes;
    bool trailingByte = false;  // one extra byte after every reply
    int splitPauseMs = 0;       // reply sent in two parts this far apart,
    int splitAt = 0;            //   the first this many bytes long (0: half)
    int firstByteDelayMs = 0;   // wait before answering
    int ignoreWorkModeAttempts = 0; // work-mode requests left unanswered
    QByteArray staleBytes;      // bytes the device leaves on the line:
    int staleAfterReply = 0;    //   when a program connects (0), or after the N-th reply
    int hangUpAtReply = 0;      // drops the line halfway into the N-th reply (0: never)
    int silentFromReply = 0;    // answers nothing from the N-th reply on (0: never)
    int chatterMs = 0;          // sends a line of its own this often
    int streamBytesPerSecond = 0; // sends lines of its own without a pause, this fast
    // Parameters whose writes are acknowledged and not kept, and those
    // left out of every read reply: a unit that lies about what it holds.
    QSet<quint16> unkeptWrites;
    QSet<quint16> refusedWrites; // writes of these (and a channel switch, E050) refused with 00 F1
    bool ignoresChannelSwitch = false; // acknowledges a channel switch, keeps its list
    QSet<quint16> omittedRecords;
    QSet<quint16> contradictedRecords; // reported twice: bytes inverted, then as held
    // The command word of the version, IMEI and clock replies: the
    // request's own (-1), the request's with bit 0x0080 set (ownDataCodes,
    // as units that answer E003 with E083), or this fixed word.
    bool ownDataCodes = false;
    int dataReplyCode = -1;
    bool echoPrefix = false;    // the IMEI and clock replies echo the prefix too
    int repeatVersionMs = 0;    // the version reply sent again this much later (0: once)
    // Not 0: each command's reply independently good, silent, refused, with
    // a bad checksum, split, with a trailing byte, after junk, or late,
    // drawn from a sequence seeded so. A change is made only when its good
    // reply goes out (as a device that rejects what it cannot acknowledge).
    quint32 randomSeed = 0;
    // With randomSeed, over TCP: a reply may also break the connection in
    // its middle (a reset), and a connection may be taken and never answered.
    bool randomLinkFaults = false;
};

// A DTU as the configuration program sees it: command frames in, replies
// out, parameters in two sets (the main channel and the interface channel
// 0), and the Modbus RTU I/O block on the same line. It learns the command
// codes and the frame prefix from the same device script the program uses.
// Transports feed it bytes and send what it emits.
class SimulatedDevice : public QObject
{
    Q_OBJECT
public:
    // Replies begun so far (faults such as hangUpAtReply count in them).
    int replyCount() const { return m_replies; }
    struct Parameter
    {
        QByteArray initial;
        QByteArray value;
    };
    using ParameterSet = QMap<quint16, Parameter>;

    explicit SimulatedDevice(QObject *parent = nullptr);

    // Codes and prefix come from the script; false when it cannot be used.
    bool useScript(ScriptHost &script, QString *error);
    // Parameter numbers and initial values from a configuration file and
    // its interface file (either may be empty).
    bool loadParameters(const QString &configPath, const QString &extensionPath, QString *error);

    // Defines a parameter with its factory value in the main set or the
    // interface set.
    void addParameter(bool interfaceSet, quint16 number, const QByteArray &value)
    {
        (interfaceSet ? m_interface : m_main)[number] = {value, value};
    }

    DeviceFaults faults;
    int state = 2;          // standby
    int signalQuality = 23;
    QByteArray version = "WL260-V2.1.7";
    QByteArray imei = "865012045678901";
    int modbusSlave = 1;
    // Inputs that keep their first values (the gauges stand still), so that
    // two runs can be compared byte for byte.
    bool steadyInputs = false;

    int channel() const { return m_channel; }
    int mainChannel() const { return m_mainChannel; }
    int workMode() const { return m_workMode; }
    int resetCount() const { return m_resets; }
    const ParameterSet &mainSet() const { return m_main; }
    const ParameterSet &interfaceSet() const { return m_interface; }
    QByteArray password() const { return m_password; }
    quint16 outputRegister(int index) const { return m_registers[20 + index]; }

    // Bytes from the line. A TCP transport calls startConnection() first so
    // that the password bytes are taken as such.
    // `from` names the transport so that replies go back the same way.
    void feed(const QByteArray &bytes, QObject *from = nullptr);
    void startConnection();
    // A line came up (a pseudo-terminal made, a TCP connection accepted):
    // the bytes that were waiting on it arrive first.
    void greet(QObject *to);
    // Starts what the device sends on its own: a line every
    // faults.chatterMs, a stream of faults.streamBytesPerSecond.
    void startChatter();
    // Paces what the device sends at a real line's byte time for `baud`
    // (ten bits a character); 0 sends at once.
    void setLineSpeed(int baud);

signals:
    // Bytes for the line `to`; addressed to the device itself, for every line.
    void output(const QByteArray &bytes, QObject *to);
    // Every byte the line brought, before it is interpreted.
    void received(const QByteArray &bytes);
    // The device dropped the line (faults.hangUpAtReply): the transport
    // closes it.
    void lineDropped(QObject *to);
    // What happened, for the simulator's console.
    void event(const QString &text);

private:
    void handleFrame(const QByteArray &frame, bool masked);
    // Runs `handle` with this command's random fault, if any.
    void withCommandFaults(const std::function<void()> &handle);
    // Whether this command's reply reaches the program as a valid one.
    bool repliesReach() const;
    void handleModbus(const QByteArray &request);
    std::unique_ptr<QRandomGenerator> m_random;
    bool m_connectionSilent = false;
    quint32 randomDraw(quint32 range);
    void handleAtCommand(const QByteArray &line);
    void sendFrame(quint16 code, const QByteArray &data, bool withPrefix);
    void sendAck(bool accepted, bool withPrefix = true);
    void sendReply(const QByteArray &bytes, bool isFrame);
    ParameterSet &currentSet();
    void refreshInputs();
    QByteArray parameterRecords(const QByteArray &numbers);

    void dropLine(QObject *to);
    void transmit(const QByteArray &bytes, QObject *to);

    QByteArray m_buffer;
    bool m_hungUp = false;
    bool m_repeating = false; // the reply being sent goes out twice
    int m_replies = 0; // replies begun (data without a reply count too)
    quint16 dataReplyCode(quint16 request) const;
    // Counts a reply about to be sent; true when the line drops in it.
    bool dropsInThisReply();
    int m_chatterCount = 0;
    QTimer *m_chatter = nullptr;
    void streamDue();
    QTimer *m_stream = nullptr;
    QElapsedTimer m_streamClock;
    qint64 m_streamSent = 0;
    QByteArray m_streamText; // one period of the stream
    LinePacer *m_pacer = nullptr; // none: sent at once
    int m_baud = 0;
    QObject *m_source = nullptr;
    QByteArray m_password;
    bool m_expectPassword = false;
    QByteArray m_prefix;
    bool m_replyMasked = true;
    QMap<QString, quint16> m_codes;
    ParameterSet m_main;
    ParameterSet m_interface;
    int m_mainChannel = 1;
    int m_channel = 1;
    int m_workMode = 0;
    int m_workModeRequests = 0;
    int m_resets = 0;
    qint64 m_clockOffsetSecs = 0;
    quint16 m_registers[24] = {};
    QElapsedTimer m_uptime;
};
