/*
 * Builds the two request frames of the I/O block, judges a raw reply against the request it
 * answers, decodes a read reply into an IoSnapshot, and words each Result as text. judge looks for
 * a whole frame with a good CRC at the head of the reply: first as an exception, then at the size
 * the request asks for, then at the reply's own length. It also returns how many bytes that frame
 * takes, so anything after it counts as trailing.
 */
#include "rtu/ModbusFrames.h"

#include "link/HexCodec.h"

#include <QCoreApplication>

#include <cstring>

namespace modbusframe {

namespace {

// True when the first `size` bytes end in the Modbus CRC of the bytes before them; bytes past
// `size` are never looked at, and under 4 bytes nothing is a frame.
bool crcHolds(const QByteArray &bytes, int size)
{
    return size >= 4 && bytes.size() >= size
           && hex::modbusCrcBytes(bytes.left(size - 2)) == bytes.mid(size - 2, 2);
}

QString text(const char *source, const Translate &tr)
{
    return tr ? tr(source) : QString::fromUtf8(source);
}

} // namespace

// Slave, function 3, start register 0, count 0x18 (24 registers), then CRC: 8 bytes. The answer is
// slave, function, byte count 48, 48 data bytes and CRC, the 53 of ReadReplySize.
QByteArray readRequest(int slave)
{
    QByteArray f;
    f += char(slave & 0xFF);
    f += QByteArray::fromHex("0300000018");
    return f + hex::modbusCrcBytes(f);
}

// Function 16 writing one register, 0x13 + output (output 1 is 0x14), with byte count 2, high byte
// 0 and low byte 1 or 0: 11 bytes with CRC. The echo is its first 6 bytes plus a CRC,
// WriteEchoSize 8.
QByteArray writeRequest(int slave, int output, bool on)
{
    QByteArray f;
    f += char(slave & 0xFF);
    f += char(0x10);
    f += char(0x00);
    f += char(0x13 + output);
    f += QByteArray::fromHex("00010200");
    f += char(on ? 0x01 : 0x00);
    return f + hex::modbusCrcBytes(f);
}

bool isWrite(const QByteArray &request)
{
    return request.size() > 1 && uchar(request[1]) == 0x10;
}

int expectedReplySize(const QByteArray &request)
{
    return isWrite(request) ? WriteEchoSize : ReadReplySize;
}

Judged judge(const QByteArray &reply, const QByteArray &request)
{
    const uchar slave = request.isEmpty() ? 0 : uchar(request[0]);
    const uchar function = request.size() > 1 ? uchar(request[1]) : 0;
    if (reply.isEmpty())
        return {{Result::NoReply, 0}, 0};
    // Whose frame it is, and for which function: a whole frame of another
    // slave or function is never taken as this request's answer.
    auto foreign = [&](int size) -> Judged {
        if (uchar(reply[0]) != slave)
            return {{Result::WrongSlave, uchar(reply[0])}, size};
        // The exception bit is masked off, so an exception for another function from the right
        // slave is a Mismatch too.
        if ((uchar(reply[1]) & 0x7F) != function)
            return {{Result::Mismatch, 0}, size};
        // frameSize 0 tells the caller the frame is this request's own.
        return {};
    };
    // Tried first so an exception frame at the head is taken even when trailing bytes follow it.
    if (reply.size() >= ExceptionSize && (uchar(reply[1]) & 0x80) && crcHolds(reply, ExceptionSize)) {
        if (const Judged other = foreign(ExceptionSize); other.frameSize)
            return other;
        return {{Result::Exception, uchar(reply[2])}, ExceptionSize};
    }
    const int expected = expectedReplySize(request);
    if (crcHolds(reply, expected)) {
        if (const Judged other = foreign(expected); other.frameSize)
            return other;
        // A read's byte count, a write's echo of what was written.
        const bool own = isWrite(request) ? reply.left(6) == request.left(6) : uchar(reply[2]) == expected - 5;
        // A read's third byte must be 48 (53 − 5); a write's echo must repeat the request's slave,
        // function, register and count.
        return {{own ? Result::Ok : Result::Mismatch, 0}, expected};
    }
    // No whole frame of the size asked for at its head: some other whole
    // frame, or bytes that are no frame.
    const int size = int(reply.size());
    // Example: an 8-byte write echo arriving for a read fails the 53-byte check but holds here,
    // and foreign calls it Mismatch by its function 0x10. A good own frame shorter than asked is
    // TooShort.
    if (crcHolds(reply, size)) {
        if (const Judged other = foreign(size); other.frameSize)
            return other;
        return {{size < expected ? Result::TooShort : Result::Mismatch, size}, size};
    }
    // No good CRC at any size tried: under 5 bytes it is a short reply, otherwise a CRC failure.
    if (size < ExceptionSize)
        return {{Result::TooShort, size}, size};
    return {{Result::CrcFailed, 0}, size};
}

bool isAnswer(const Judged &judged)
{
    return judged.result.kind == Result::Ok || judged.result.kind == Result::Exception;
}

IoSnapshot parseBlock(const QByteArray &frame)
{
    IoSnapshot snapshot;
    if (frame.size() < ReadReplySize)
        return snapshot;
    // Eight floats from registers 0..15, each the big-endian 32 bits of two registers (high word
    // first), copied bit for bit.
    for (int n = 0; n < 8; ++n) {
        const int at = 3 + 4 * n;
        const quint32 bits = quint32(uchar(frame[at])) << 24 | quint32(uchar(frame[at + 1])) << 16
                             | quint32(uchar(frame[at + 2])) << 8 | quint32(uchar(frame[at + 3]));
        std::memcpy(&snapshot.analogue[n], &bits, sizeof(float));
    }
    // Each digital value is a register's low byte. DI1..4 come from registers 16..19 (bytes
    // 36..42), DO1..4 from 20..23 (bytes 44..50), the registers writeRequest sets.
    for (int i = 1; i <= 4; ++i) {
        snapshot.digitalIn[i - 1] = quint8(frame[34 + 2 * i]);
        snapshot.digitalOut[i - 1] = quint8(frame[42 + 2 * i]);
    }
    return snapshot;
}

QString exceptionName(int code, const Translate &tr)
{
    // The names the Modbus application protocol gives its exception codes.
    static const char *const names[] = {
        nullptr,
        QT_TRANSLATE_NOOP("ModbusTexts", "非法功能"),
        QT_TRANSLATE_NOOP("ModbusTexts", "非法数据地址"),
        QT_TRANSLATE_NOOP("ModbusTexts", "非法数据值"),
        QT_TRANSLATE_NOOP("ModbusTexts", "从站设备故障"),
        QT_TRANSLATE_NOOP("ModbusTexts", "已确认，正在处理"),
        QT_TRANSLATE_NOOP("ModbusTexts", "从站设备忙"),
        nullptr,
        QT_TRANSLATE_NOOP("ModbusTexts", "存储奇偶校验错误"),
        nullptr,
        QT_TRANSLATE_NOOP("ModbusTexts", "网关路径不可用"),
        QT_TRANSLATE_NOOP("ModbusTexts", "网关目标设备无响应"),
    };
    // Codes with no entry (0, 7, 9, any above 11 or below 1) get only the bare code, shown as a
    // hex byte.
    const QString number = hex::byteToHex(quint8(code));
    if (code > 0 && code < int(std::size(names)) && names[code])
        return text(QT_TRANSLATE_NOOP("ModbusTexts", "%1（异常码%2）"), tr).arg(text(names[code], tr), number);
    return text(QT_TRANSLATE_NOOP("ModbusTexts", "异常码%1"), tr).arg(number);
}

namespace {

// Ok and Cancelled have no tail: the callers word those whole.
QString failureTail(const Result &result, int turnaroundMs, const Translate &tr)
{
    switch (result.kind) {
    case Result::Ok: return {};
    case Result::NoReply: return text(QT_TRANSLATE_NOOP("ModbusTexts", "设备无响应！"), tr);
    case Result::Late:
        return text(QT_TRANSLATE_NOOP("ModbusTexts", "应答迟到：请求后 %1 ms 才到，应答等待为 %2 ms"), tr)
            .arg(result.detail)
            .arg(turnaroundMs);
    case Result::CrcFailed: return text(QT_TRANSLATE_NOOP("ModbusTexts", "CRC校验失败！"), tr);
    case Result::TooShort: return text(QT_TRANSLATE_NOOP("ModbusTexts", "应答只有%1字节"), tr).arg(result.detail);
    case Result::Exception:
        return text(QT_TRANSLATE_NOOP("ModbusTexts", "异常应答：%1"), tr).arg(exceptionName(result.detail, tr));
    case Result::WrongSlave: return text(QT_TRANSLATE_NOOP("ModbusTexts", "应答来自子站%1"), tr).arg(result.detail);
    case Result::Mismatch: return text(QT_TRANSLATE_NOOP("ModbusTexts", "应答与请求不符"), tr);
    case Result::LineLost: return text(QT_TRANSLATE_NOOP("ModbusTexts", "数据通道已断开！"), tr);
    case Result::Cancelled: break; // said by the whole text
    }
    return {};
}

} // namespace

QString readFailureText(const Result &result, int turnaroundMs, const Translate &tr)
{
    if (result.kind == Result::Ok)
        return {};
    if (result.kind == Result::Cancelled)
        return text(QT_TRANSLATE_NOOP("ModbusTexts", "RTU读取已取消"), tr);
    return text(QT_TRANSLATE_NOOP("ModbusTexts", "RTU读取失败，"), tr) + failureTail(result, turnaroundMs, tr);
}

QString writeResultText(int output, const Result &result, int turnaroundMs, const Translate &tr)
{
    if (result.kind == Result::Ok)
        return text(QT_TRANSLATE_NOOP("ModbusTexts", "DO%1设置成功"), tr).arg(output);
    if (result.kind == Result::Cancelled)
        return text(QT_TRANSLATE_NOOP("ModbusTexts", "DO%1设置已取消"), tr).arg(output);
    return text(QT_TRANSLATE_NOOP("ModbusTexts", "DO%1设置失败，"), tr).arg(output)
           + failureTail(result, turnaroundMs, tr);
}

} // namespace modbusframe
