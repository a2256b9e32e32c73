// A device's reply through every reply check, and parameter records into
// the sample device's lists. The first byte chooses: bits 0-1 the length of
// the echoed prefix, bit 2 the checksum mask, bit 3 the rest is a reply's
// record data rather than a whole reply, bit 4 the interface list instead
// of the main list. The rest is what came off the line.
#include "FuzzSupport.h"

#include "params/ParameterIo.h"
#include "protocol/CommandFrame.h"
#include "session/Session.h"

namespace {

// The data a check hands on lie between the command word and the checksum:
// right after the length, or after an echoed prefix.
void checkData(const QByteArray &reply, int prefixLength, const QByteArray &data)
{
    if (data.isEmpty())
        return;
    bool found = false;
    for (const int at : {6, 6 + prefixLength})
        found = found || (reply.mid(at, data.size()) == data && at + data.size() + 2 <= reply.size());
    FUZZ_CHECK(found);
}

// The prefix the program puts in front of every command word.
QByteArray requestPrefix(int length)
{
    return QByteArray("\x12\x34\x56", length);
}

} // namespace

// The script engine keeps its objects in memory of its own, which the leak
// checker does not scan: whatever they point to would be reported as leaked.
extern "C" int __lsan_is_turned_off()
{
    return 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size)
{
    if (size < 1)
        return 0;
    const int prefix = input[0] & 3;
    const bool mask = input[0] & 4;
    const bool recordsOnly = input[0] & 8;
    const QByteArray reply = bytesOf(input + 1, size - 1);

    Session &session = sampleSession();
    session.state().activeChannel = (input[0] & 16) ? 0 : session.state().mainChannel;
    const int rows = session.lists().main.size() + session.lists().interface.size();
    if (recordsOnly) {
        session.parameters().applyParameterRecords(reply);
        FUZZ_CHECK(session.lists().main.size() + session.lists().interface.size() == rows);
        return 0;
    }

    const int ack = frame::checkAcknowledge(reply, prefix, mask);
    FUZZ_CHECK(ack <= Ok && ack >= BadChecksum);
    const int mode = frame::checkWorkModeAcknowledge(reply, mask);
    FUZZ_CHECK(mode <= Ok && mode >= BadChecksum);
    for (quint16 code : {0xE004, 0xE023}) {
        const int byte = frame::readReplyByte(reply, code, mask);
        FUZZ_CHECK(byte <= 255 && byte >= WrongReplyCode);
    }
    // Version (prefix echoed), IMEI and clock (prefix echoed or not).
    for (const bool afterPrefix : {true, false}) {
        QByteArray data;
        if (frame::dataReply(reply, requestPrefix(prefix), afterPrefix, 0xE004, mask, &data))
            checkData(reply, prefix, data);
        else
            FUZZ_CHECK(data.isEmpty());
    }

    QByteArray records;
    const int read = frame::parameterReply(reply, prefix, 0xE0, mask, &records);
    FUZZ_CHECK(read == Ok || read == NoReply || read == BadReply || read == WrongReplyCode || read == BadChecksum);
    FUZZ_CHECK(read == Ok || records.isEmpty());
    if (read == Ok)
        session.parameters().applyParameterRecords(records);
    FUZZ_CHECK(session.lists().main.size() + session.lists().interface.size() == rows);
    // The checks agree on a whole frame's checksum.
    if (frame::isWhole(reply, mask))
        FUZZ_CHECK(ack != BadChecksum && mode != BadChecksum && read != BadChecksum);

    // What the program frames, its own checks take back unchanged.
    const QByteArray prefixBytes = reply.left(prefix);
    const QByteArray data = reply.mid(prefix);
    const QByteArray built = frame::build(prefixBytes, 0xE081, data, mask);
    if (frame::fitsLengthField(built)) {
        FUZZ_CHECK(frame::isWhole(built, mask));
        QByteArray back;
        FUZZ_CHECK(frame::dataReply(built, prefixBytes, true, 0xE081, mask, &back) && back == data);
        FUZZ_CHECK(frame::parameterReply(built, prefixBytes.size(), 0xE0, mask, &back) == Ok && back == data);
    }
    return 0;
}
