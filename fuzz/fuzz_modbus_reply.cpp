// A Modbus reply to the I/O panel's read and write requests. The first byte
// chooses the slave address (1-247), the second the output written (bits
// 0-1) and its position (bit 2); the rest is the reply.
#include "FuzzSupport.h"

#include "link/HexCodec.h"
#include "rtu/ModbusFrames.h"

using namespace modbusframe;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size)
{
    if (size < 2)
        return 0;
    const int slave = input[0] % 247 + 1;
    const int output = (input[1] & 3) + 1;
    const bool on = input[1] & 4;
    const QByteArray reply = bytesOf(input + 2, size - 2);
    for (const QByteArray &request : {readRequest(slave), writeRequest(slave, output, on)}) {
        const Judged judged = judge(reply, request);
        // The frame taken is never longer than what came, and nothing that
        // came is an answer unless its own frame's CRC holds, from this
        // slave and for this function.
        FUZZ_CHECK(judged.frameSize >= 0 && judged.frameSize <= reply.size());
        FUZZ_CHECK(reply.isEmpty() == (judged.result.kind == Result::NoReply));
        if (isAnswer(judged)) {
            const QByteArray frame = reply.left(judged.frameSize);
            FUZZ_CHECK(hex::modbusCrcBytes(frame) == QByteArray(2, '\0'));
            FUZZ_CHECK(uchar(frame[0]) == slave && (uchar(frame[1]) & 0x7F) == uchar(request[1]));
            if (judged.result.kind == Result::Ok)
                FUZZ_CHECK(frame.size() == expectedReplySize(request));
        }
        FUZZ_CHECK(readFailureText(judged.result, 300).isEmpty() == (judged.result.kind == Result::Ok));
        FUZZ_CHECK(!writeResultText(output, judged.result, 300).isEmpty());
        if (judged.result.kind == Result::Ok && !isWrite(request))
            parseBlock(reply);
    }
    return 0;
}
