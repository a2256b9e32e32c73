#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// What one read of the I/O block found.
struct IoSnapshot
{
    float analogue[8] = {};
    quint8 digitalIn[4] = {};
    quint8 digitalOut[4] = {};
};

// The Modbus RTU frames of the device's I/O block: 24 holding registers
// read with function 3, one output register written with function 16, and
// how a reply is judged against the request it answers.
namespace modbusframe {

inline constexpr int ReadReplySize = 53;
inline constexpr int WriteEchoSize = 8;
inline constexpr int ExceptionSize = 5;

QByteArray readRequest(int slave);
QByteArray writeRequest(int slave, int output, bool on);
bool isWrite(const QByteArray &request);
// The size of the whole reply `request` asks for.
int expectedReplySize(const QByteArray &request);

// What an exchange came to. `detail` is the exception code, the answering
// slave, the length of a short reply, or how late a late reply was (ms).
struct Result
{
    enum Kind { Ok, NoReply, Late, CrcFailed, TooShort, Exception, WrongSlave, Mismatch, LineLost, Cancelled };
    Kind kind = NoReply;
    int detail = 0;
};

// A reply judged against its request: what it is, and how many of its
// bytes are the frame (bytes after a whole frame are trailing, not a fault:
// RS-485 lines often add a zero after the last byte).
struct Judged
{
    Result result;
    int frameSize = 0;
};
Judged judge(const QByteArray &reply, const QByteArray &request);
// A judged reply this request is answered by: its own frame or its own
// exception, whole, with a good CRC.
bool isAnswer(const Judged &judged);

// The registers of a read reply whose first 53 bytes are the block.
IoSnapshot parseBlock(const QByteArray &frame);

// Texts. `tr` puts a source text into the reader's language (the
// translation context is "ModbusTexts"); left out, the texts are Chinese.
using Translate = std::function<QString(const char *)>;
// The name Modbus gives an exception code, or the bare code for others.
QString exceptionName(int code, const Translate &tr = {});
// "RTU读取失败，..." for a read that did not give the block.
QString readFailureText(const Result &result, int turnaroundMs, const Translate &tr = {});
// "DO1设置成功" or why it failed.
QString writeResultText(int output, const Result &result, int turnaroundMs, const Translate &tr = {});

} // namespace modbusframe
