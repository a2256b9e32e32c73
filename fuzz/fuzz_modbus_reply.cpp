// A Modbus reply to the I/O panel's read and write requests. The first byte
// chooses the slave address (1-247), the second the output written (bits
// 0-1) and its position (bit 2); the rest is the reply.
#include "FuzzSupport.h"

#include "link/HexCodec.h"
#include "rtu/ModbusIo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size)
{
    if (size < 2)
        return 0;
    const int slave = input[0] % 247 + 1;
    const int output = (input[1] & 3) + 1;
    const bool on = input[1] & 4;
    const QByteArray reply = bytesOf(input + 2, size - 2);
    const QByteArray read = ModbusIo::readRequest(slave);
    const QByteArray write = ModbusIo::writeRequest(slave, output, on);

    IoSnapshot snapshot;
    const ModbusIo::Parse parsed = ModbusIo::parseReply(reply, &snapshot);
    const ModbusIo::Result judged = ModbusIo::checkReadReply(reply, slave);
    // A read judged good is whole and is parsed as the block.
    if (judged.kind == ModbusIo::Result::Ok)
        FUZZ_CHECK(parsed == ModbusIo::Parse::Ok && ModbusIo::isWholeReply(reply, read));
    FUZZ_CHECK(ModbusIo::readFailureText(judged).isEmpty() == (judged.kind == ModbusIo::Result::Ok));

    const ModbusIo::Result echo = ModbusIo::checkWriteEcho(reply, write);
    if (echo.kind == ModbusIo::Result::Ok)
        FUZZ_CHECK(ModbusIo::isWholeReply(reply, write) && reply.size() == 8);
    FUZZ_CHECK(!ModbusIo::writeResultText(output, echo).isEmpty());

    // A whole reply's CRC covers it: the CRC over all of it is zero.
    if (ModbusIo::isWholeReply(reply, read) || ModbusIo::isWholeReply(reply, write))
        FUZZ_CHECK(hex::modbusCrcBytes(reply) == QByteArray(2, '\0'));
    return 0;
}
