/*
 * Builds and checks frames laid out as AA 55, a two-byte big-endian length, an optional prefix, a
 * two-byte code, data, and a two-byte checksum. The length counts its own two bytes, the prefix,
 * the code and the data, so a whole frame is the length plus four. The reply checks drop bytes
 * before the header and return a ReplyStatus, a byte value or the data bytes. isFrameUnderway,
 * bytesMissing and leadingFrameSize let a reader decide whether to wait for more bytes or cut off
 * a complete frame.
 */
#include "protocol/CommandFrame.h"

#include "link/HexCodec.h"

namespace frame {

namespace {

const QByteArray kHeader("\xAA\x55", 2);

int byteAt(const QByteArray &bytes, int offset)
{
    // Out of range gives -1, which never equals a byte value, so byte comparisons fail on frames
    // that are too short.
    return offset >= 0 && offset < bytes.size() ? uchar(bytes[offset]) : -1;
}

ReplyStatus checkAck(const QByteArray &raw, int prefixLength, bool maskOn)
{
    if (raw.isEmpty())
        return NoReply;
    const QByteArray reply = skipLeadingNoise(raw);
    if (!reply.startsWith(kHeader))
        return BadReply;
    if (!checksumMatches(reply, maskOn))
        return BadChecksum;
    // An acknowledgement holds only the prefix and a status word: with a one-byte prefix the
    // length is 5, as in AA 55 00 05 P 00 F0 followed by the checksum.
    if (lengthField(reply) != prefixLength + 4)
        return NoReply;
    const int high = byteAt(reply, 4 + prefixLength);
    const int low = byteAt(reply, 5 + prefixLength);
    // 00 F0 accepts and 00 F1 refuses; any other word is a bad reply.
    if (high == 0x00 && low == 0xF0)
        return Ok;
    if (high == 0x00 && low == 0xF1)
        return Refused;
    return BadReply;
}

} // namespace

QByteArray build(const QByteArray &prefix, quint16 code, const QByteArray &data, bool maskOn)
{
    const int length = int(data.size() + prefix.size() + 4);
    QByteArray f = kHeader;
    f += hex::wordToBytes(quint16(length));
    f += prefix;
    f += hex::wordToBytes(code);
    f += data;
    // The checksum covers everything after the header, from the length field to the end of the
    // data, and is masked when maskOn is set.
    f += hex::wordToBytes(hex::maskChecksum(hex::sum16(f.mid(2)), maskOn));
    return f;
}

QByteArray skipLeadingNoise(const QByteArray &reply)
{
    const qsizetype at = reply.indexOf(kHeader);
    // Only bytes before the first header are dropped; with no header, or with one at offset 0, the
    // input comes back unchanged.
    return at > 0 ? reply.mid(at) : reply;
}

bool isWhole(const QByteArray &bytes, bool maskOn)
{
    return bytes.startsWith(kHeader) && bytes.size() == lengthField(bytes) + 4 && checksumMatches(bytes, maskOn);
}

int lengthField(const QByteArray &reply)
{
    if (reply.size() < 4)
        return -1;
    return byteAt(reply, 2) * 256 + byteAt(reply, 3);
}

bool checksumMatches(const QByteArray &reply, bool maskOn)
{
    const int n = lengthField(reply);
    if (n < 0 || reply.size() < n + 4)
        return false;
    const quint16 sum = hex::maskChecksum(hex::sum16(reply.mid(2, n)), maskOn);
    return sum == byteAt(reply, n + 2) * 256 + byteAt(reply, n + 3);
}

ReplyStatus checkAcknowledge(const QByteArray &reply, int prefixLength, bool maskOn)
{
    return checkAck(reply, prefixLength, maskOn);
}

ReplyStatus checkWorkModeAcknowledge(const QByteArray &reply, bool maskOn)
{
    return checkAck(reply, 0, maskOn);
}

int readReplyByte(const QByteArray &reply, quint16 expectedCode, bool maskOn)
{
    if (reply.isEmpty())
        return NoReply;
    if (!reply.startsWith(kHeader))
        return BadReply;
    // The code is compared before the checksum, so a frame with a foreign code reports
    // WrongReplyCode even if it is corrupted.
    if (byteAt(reply, 4) != (expectedCode >> 8) || byteAt(reply, 5) != (expectedCode & 0xFF))
        return WrongReplyCode;
    if (!checksumMatches(reply, maskOn))
        return BadChecksum;
    // Nine bytes: header 2, length 2, code 2, one data byte, checksum 2. The byte at offset 6 is
    // returned as 0 to 255.
    if (reply.size() != 9)
        return NoReply;
    return byteAt(reply, 6);
}

bool dataReply(const QByteArray &reply, const QByteArray &prefix, bool afterPrefix, quint16 requestCode, bool maskOn,
               QByteArray *data)
{
    data->clear();
    if (!reply.startsWith(kHeader) || !checksumMatches(reply, maskOn))
        return false;
    const int ackPrefixLength = int(prefix.size());
    // The prefix counts as echoed when the bytes after the length equal it and the request code
    // follows; the data is then read after the prefix even when afterPrefix is false.
    const bool echoed = !prefix.isEmpty() && reply.mid(4, prefix.size()) == prefix
                        && byteAt(reply, 4 + ackPrefixLength) == requestCode >> 8
                        && byteAt(reply, 5 + ackPrefixLength) == (requestCode & 0xFF);
    const int prefixLength = afterPrefix || echoed ? ackPrefixLength : 0;
    auto isAcknowledgeWord = [&](int at) {
        return byteAt(reply, at) == 0x00 && (byteAt(reply, at + 1) == 0xF0 || byteAt(reply, at + 1) == 0xF1);
    };
    const int at = 4 + prefixLength;
    if (isAcknowledgeWord(at))
        return false;
    // AA 55 00 05 P 00 F1 ..: a refusal with its prefix, read without one,
    // would pass for the data F1; one without a prefix (as the work-mode
    // acknowledgement comes), read with one, for data too.
    for (const int echoed : {ackPrefixLength, 0})
        if (lengthField(reply) == 4 + echoed && isAcknowledgeWord(4 + echoed))
            return false;
    // The data count leaves out the length field, the code and the prefix: a length of 7 with a
    // one-byte prefix gives 2 data bytes, starting after the code.
    const int count = lengthField(reply) - 4 - prefixLength;
    if (count > 0)
        *data = reply.mid(at + 2, count);
    return true;
}

bool isFrameUnderway(const QByteArray &bytes)
{
    if (bytesMissing(bytes) > 0)
        return true;
    // The header itself cut short: AA, AA 55, or AA 55 and half the length.
    const QByteArray frame = skipLeadingNoise(bytes);
    // A trailing AA may be a header's first byte, and a header with fewer than four bytes lacks
    // the second byte of its length.
    return bytes.endsWith('\xAA') || (frame.startsWith(kHeader) && frame.size() < 4);
}

int bytesMissing(const QByteArray &bytes)
{
    const QByteArray frame = skipLeadingNoise(bytes);
    if (!frame.startsWith(kHeader) || frame.size() < 4)
        return 0;
    // The bytes still to come: a length of 6 with 5 bytes received gives 6 + 4 - 5 = 5.
    return qMax(0, lengthField(frame) + 4 - int(frame.size()));
}

int leadingFrameSize(const QByteArray &bytes, bool maskOn)
{
    const qsizetype at = bytes.indexOf(kHeader);
    if (at < 0)
        return 0;
    const QByteArray frame = bytes.mid(at);
    const int size = lengthField(frame) + 4;
    // Six bytes is the smallest frame accepted. The result includes the noise before the header,
    // so the caller can drop both at once.
    return size >= 6 && frame.size() >= size && checksumMatches(frame, maskOn) ? int(at) + size : 0;
}

ReplyStatus parameterReply(const QByteArray &raw, int prefixLength, int expectedHigh, bool maskOn,
                           QByteArray *records)
{
    records->clear();
    if (raw.isEmpty())
        return NoReply;
    const QByteArray reply = skipLeadingNoise(raw);
    if (!reply.startsWith(kHeader))
        return BadReply;
    // Only the high byte of the code, at the position after the prefix, is checked.
    if (byteAt(reply, 4 + prefixLength) != expectedHigh)
        return WrongReplyCode;
    // The sum covers everything after the header except the last two bytes, which are read as the
    // checksum wherever the reply ends.
    const quint16 sum = hex::maskChecksum(hex::sum16(reply.mid(2, reply.size() - 4)), maskOn);
    if (sum != byteAt(reply, reply.size() - 2) * 256 + byteAt(reply, reply.size() - 1))
        return BadChecksum;
    // Records exclude the length field, prefix and code: a length of 10 with no prefix gives 6
    // bytes starting at offset 6.
    const int length = lengthField(reply) - prefixLength - 4;
    if (length > 0)
        *records = reply.mid(6 + prefixLength, length);
    return Ok;
}

} // namespace frame
