#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

// What a line of the log or a dialogue is about: the views filter by it.
enum class TrafficKind : quint8 {
    SentFrame,     // a frame or command sent to the device ("下行：")
    ReceivedFrame, // a reply or bytes traced from the device ("上行：")
    Result,        // what an operation came to
    RtuReading,    // a value of a Modbus reading
    DataSent,      // transparent data sent
    DataReceived,  // data the device sent on its own
    Note,          // anything else the program says
};
inline constexpr int TrafficKindCount = 7;

// One line as the program said it: its text (the one the session log keeps),
// when, what kind, and the bytes it is about (a data line's, a frame's).
struct TrafficLine
{
    qint64 msecs = 0; // since the epoch
    TrafficKind kind = TrafficKind::Note;
    QString text;
    QByteArray bytes;

    bool isData() const { return kind == TrafficKind::DataSent || kind == TrafficKind::DataReceived; }
};

Q_DECLARE_METATYPE(TrafficLine)
