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
    LineLost = -10,      // the channel closed (or was never open) before the reply
    ListNotServed = -11, // the device would not serve the list, or reported none of its rows
    Cancelled = -12,     // the user cancelled the operation before its reply
    NothingToRead = -13, // a read of a list without a row to ask for: not sent
};

// The command frame: AA 55, length (bytes after it, checksum included),
// prefix, command code, data, checksum over length..data. All multi-byte
// fields are big-endian. Everything here is pure.
namespace frame {

QByteArray build(const QByteArray &prefix, quint16 code, const QByteArray &data, bool maskOn);
// The length field holds 16 bits: a frame of more than 65539 bytes cannot
// say its own length.
constexpr int MaxFrameSize = 0xFFFF + 4;
inline bool fitsLengthField(const QByteArray &frame) { return frame.size() <= MaxFrameSize; }

// A whole frame and nothing else: header, a length field that the bytes
// fill exactly, a matching checksum.
bool isWhole(const QByteArray &bytes, bool maskOn);

// After leading noise, a frame has begun and not ended: its header and
// length field have come but not yet all the bytes the length announces, or
// the header itself has come only in part.
bool isFrameUnderway(const QByteArray &bytes);
// How many bytes the frame under way still lacks (0 when none is).
int bytesMissing(const QByteArray &bytes);

// The size of the leading noise and the whole frame after it, when one has
// come (with its checksum); 0 otherwise. Bytes after it do not count.
int leadingFrameSize(const QByteArray &bytes, bool maskOn);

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

// The data a reply carries, taken by its frame: the reply must be whole,
// with header and checksum; its command word may be any but an
// acknowledgement's or a refusal's, since a device answers with a code of
// its own. An acknowledgement or refusal that echoes the request's `prefix`
// is no data either (false). The command word follows the echoed prefix
// when `afterPrefix` is set (the version reply), and also when the reply
// holds the prefix and then the request's own `requestCode` (a device that
// echoes the prefix in every reply); otherwise it follows the length. The
// data are the rest of the N bytes after the command word.
bool dataReply(const QByteArray &reply, const QByteArray &prefix, bool afterPrefix, quint16 requestCode, bool maskOn,
               QByteArray *data);

// The reply to a parameter read, after leading noise: AA 55, the high byte
// `expectedHigh` of the command word behind `prefixLength` echoed prefix
// bytes (any low byte), and a checksum over everything received after the
// header, so a trailing byte fails it. `records` receives the records: the
// L - 4 - prefixLength bytes after the command word (fewer when the reply
// ends first). NoReply for nothing, BadReply without the header,
// WrongReplyCode for another command, BadChecksum.
ReplyStatus parameterReply(const QByteArray &reply, int prefixLength, int expectedHigh, bool maskOn,
                           QByteArray *records);

int lengthField(const QByteArray &reply);

} // namespace frame
