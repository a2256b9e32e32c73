#pragma once

#include <QByteArray>

// Outcome of a device command. 0 to -5 are the device's answers; the
// values below -5 are the program's own and never reach a device.
enum ReplyStatus : int {
    Ok = 0,
    Refused = -1,
    NoReply = -2,
    BadReply = -3,
    BadChecksum = -4,
    PortClosed = -5,
    WrongReplyCode = -6, // a single-byte reply with another command code
    ScriptFailed = -7,   // the script failed while the command was being built
    ChannelBusy = -8,    // another exchange was still waiting for its reply
    NoSuchRow = -9,      // a parameter write for a number no list holds
};

// The command frame: AA 55, length (bytes after it, checksum included),
// prefix, command code, data, checksum over length..data. All multi-byte
// fields are big-endian. Everything here is pure.
namespace frame {

QByteArray build(const QByteArray &prefix, quint16 code, const QByteArray &data, bool maskOn);

// Drops what comes before the first AA 55 (when there is one).
QByteArray skipLeadingNoise(const QByteArray &reply);

// The checksum of the N bytes after the header matches the two bytes that
// follow them. A reply too short to hold them does not match.
bool checksumMatches(const QByteArray &reply, bool maskOn);

// An acknowledgement carrying `prefixLength` echoed prefix bytes: 00 F0 is
// Ok, 00 F1 Refused. Leading noise is skipped. An acknowledgement with any
// other command word is a bad reply.
ReplyStatus checkAcknowledge(const QByteArray &reply, int prefixLength, bool maskOn);

// The work-mode acknowledgement never carries a prefix.
ReplyStatus checkWorkModeAcknowledge(const QByteArray &reply, bool maskOn);

// The data byte of a 9-byte reply with the expected command code at
// offsets 4 and 5; otherwise a negative ReplyStatus.
int readReplyByte(const QByteArray &reply, quint16 expectedCode, bool maskOn);

// The data of a valid reply: `count` bytes from `start` where the caller
// derives both from the length field N (see dataAfterPrefix / dataAt6).
// Empty for a missing header or a checksum mismatch.
QByteArray extractReplyData(const QByteArray &reply, int start, int lengthAdjust, bool maskOn);

// Version data: N - 4 - P bytes from 6 + P (only the data, not the checksum).
QByteArray versionData(const QByteArray &reply, int prefixLength, bool maskOn);
// IMEI and clock data: N - 4 bytes from offset 6.
QByteArray dataFromOffset6(const QByteArray &reply, bool maskOn);

int lengthField(const QByteArray &reply);

} // namespace frame
