/*
 * Table-driven checks of the frame helpers. frame::build turns an optional prefix, a 16-bit
 * command word, data and a mask flag into a request frame. The readers turn a reply back into an
 * acknowledgement status, one reply byte or a data payload. Most reply rows are made by
 * frame::build itself, so the readers are checked against the builder's layout, and a few
 * hand-written frames pin that layout to fixed bytes. Statuses such as Ok, NoReply and BadChecksum
 * are compared as ints, and readReplyByte returns either the byte or such a status in one int.
 */
#include "protocol/CommandFrame.h"

#include <QtTest>

namespace {

QByteArray h(const char *hexText)
{
    return QByteArray::fromHex(hexText);
}

} // namespace

// QtTest runs each _data slot first to fill a row table, then runs the matching slot once per row,
// which reads the columns with QFETCH.
class TestCommandFrame : public QObject
{
    Q_OBJECT
private slots:
    void build_data();
    void build();
    void acknowledge_data();
    void acknowledge();
    void workModeAcknowledge_data();
    void workModeAcknowledge();
    void replyByte_data();
    void replyByte();
    void replyData_data();
    void replyData();
};

void TestCommandFrame::build_data()
{
    QTest::addColumn<QByteArray>("prefix");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("mask");
    QTest::addColumn<QByteArray>("frame");
    // The two clock-read rows differ only in their last two bytes, which is all the mask flag
    // changes here.
    QTest::newRow("clock read, unmasked") << QByteArray() << 0xE00E << QByteArray() << false << h("aa550004e00e00f2");
    QTest::newRow("clock read, masked") << QByteArray() << 0xE00E << QByteArray() << true << h("aa550004e00eab3f");
    // A one-byte prefix sits right after the length field and before the command word. It raises
    // the length from 0005 to 0006 against the masked row with the same word and data but no
    // prefix.
    QTest::newRow("channel, prefix 01, masked") << h("01") << 0xE050 << h("01") << true << h("aa55000601e05001aaf5");
    QTest::newRow("channel, no prefix, unmasked") << QByteArray() << 0xE050 << h("01") << false << h("aa550005e050010136");
    QTest::newRow("channel, no prefix, masked") << QByteArray() << 0xE050 << h("01") << true << h("aa550005e05001aafb");
    QTest::newRow("parameter write") << QByteArray() << 0x0030 << h("0a1b2c") << false
                                     << h("aa55000700300a1b2c0088");
}

void TestCommandFrame::build()
{
    QFETCH(QByteArray, prefix);
    QFETCH(int, code);
    QFETCH(QByteArray, data);
    QFETCH(bool, mask);
    QFETCH(QByteArray, frame);
    QCOMPARE(frame::build(prefix, quint16(code), data, mask).toHex(' '), frame.toHex(' '));
}

// Rows show how checkAcknowledge looks for its frame: bytes before the header are skipped and
// bytes after the frame are ignored, but a reply with no header is BadReply. A frame with one data
// byte, or without the prefix the caller expects, is NoReply rather than an error. Word 00F0 gives
// Ok, 00F1 gives Refused, and another word such as 00F2 gives BadReply.
void TestCommandFrame::acknowledge_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("prefixLength");
    QTest::addColumn<bool>("mask");
    QTest::addColumn<int>("status");
    // Written out by hand rather than built, so the noise, trailing and truncated rows cut and pad
    // known bytes.
    const QByteArray okPrefixed = h("aa5500050100f0ab3b");
    QTest::newRow("empty") << QByteArray() << 0 << true << int(NoReply);
    QTest::newRow("ok with prefix") << okPrefixed << 1 << true << int(Ok);
    QTest::newRow("ok without prefix") << frame::build({}, 0x00F0, {}, true) << 0 << true << int(Ok);
    QTest::newRow("refused") << frame::build(h("01"), 0x00F1, {}, true) << 1 << true << int(Refused);
    QTest::newRow("unmasked") << frame::build({}, 0x00F0, {}, false) << 0 << false << int(Ok);
    QTest::newRow("leading noise") << h("0d0a") + okPrefixed << 1 << true << int(Ok);
    QTest::newRow("trailing bytes ignored") << okPrefixed + h("ff") << 1 << true << int(Ok);
    QTest::newRow("no header") << h("0000000501") << 1 << true << int(BadReply);
    // Built unmasked but read with masking on: the frame is whole, yet its checksum does not
    // match.
    QTest::newRow("unmasked sum while masking") << frame::build(h("01"), 0x00F0, {}, false) << 1 << true
                                                << int(BadChecksum);
    QTest::newRow("one data byte") << frame::build(h("01"), 0x00F0, h("00"), true) << 1 << true << int(NoReply);
    QTest::newRow("prefix not echoed") << frame::build({}, 0x00F0, {}, true) << 1 << true << int(NoReply);
    // The first seven bytes keep the header, length, prefix and command word but lose both
    // checksum bytes.
    QTest::newRow("truncated") << okPrefixed.left(7) << 1 << true << int(BadChecksum);
    QTest::newRow("other command word") << frame::build(h("01"), 0x00F2, {}, true) << 1 << true << int(BadReply);
}

void TestCommandFrame::acknowledge()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, prefixLength);
    QFETCH(bool, mask);
    QFETCH(int, status);
    QCOMPARE(int(frame::checkAcknowledge(reply, prefixLength, mask)), status);
}

void TestCommandFrame::workModeAcknowledge_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("status");
    // checkWorkModeAcknowledge takes no prefix length, and a frame carrying prefix 01 is not taken
    // as an acknowledgement at all, so it is NoReply rather than Ok.
    QTest::newRow("ok") << h("aa55000400f0ab39") << int(Ok);
    QTest::newRow("refused") << frame::build({}, 0x00F1, {}, true) << int(Refused);
    QTest::newRow("with prefix is no ack") << frame::build(h("01"), 0x00F0, {}, true) << int(NoReply);
    QTest::newRow("silent") << QByteArray() << int(NoReply);
}

void TestCommandFrame::workModeAcknowledge()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, status);
    QCOMPARE(int(frame::checkWorkModeAcknowledge(reply, true)), status);
}

void TestCommandFrame::replyByte_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("result");
    // readReplyByte wants one exact frame for E004 with a single data byte, nine bytes long. A
    // byte before the header is not skipped, unlike in checkAcknowledge. One more data byte or one
    // trailing byte both make ten bytes and give NoReply.
    QTest::newRow("state 2") << frame::build({}, 0xE004, h("02"), true) << 2;
    QTest::newRow("state 255") << frame::build({}, 0xE004, h("ff"), true) << 255;
    QTest::newRow("empty") << QByteArray() << int(NoReply);
    QTest::newRow("noise first is not skipped") << h("0d") + frame::build({}, 0xE004, h("02"), true) << int(BadReply);
    QTest::newRow("other code") << frame::build({}, 0xE023, h("02"), true) << int(WrongReplyCode);
    QTest::newRow("bad checksum") << frame::build({}, 0xE004, h("02"), false) << int(BadChecksum);
    QTest::newRow("ten bytes") << frame::build({}, 0xE004, h("0203"), true) << int(NoReply);
    QTest::newRow("trailing byte") << frame::build({}, 0xE004, h("02"), true) + h("00") << int(NoReply);
}

void TestCommandFrame::replyByte()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, result);
    QCOMPARE(frame::readReplyByte(reply, 0xE004, true), result);
}

// afterPrefix is the flag as the version read passes it (true, with code E003) and as the IMEI
// read passes it (false, with E025). The frame itself decides where data starts. A reply with
// another data code still gives its data, and an acceptance or refusal frame never counts as data,
// whichever way it is read.
void TestCommandFrame::replyData_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("afterPrefix"); // as the version read takes it
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("data");
    // The requests carry a one-byte prefix (01); acknowledgements echo it.
    const QByteArray v = frame::build(h("01"), 0xE003, "V1.2", true);
    QTest::newRow("version with prefix") << v << true << true << QByteArray("V1.2");
    const QByteArray imei = frame::build({}, 0xE025, "8650", true);
    QTest::newRow("imei without prefix") << imei << false << true << QByteArray("8650");
    // A device that echoes the prefix in every reply: the IMEI follows it
    // and the request's own command word, not the prefix and E0.
    QTest::newRow("imei echoing the prefix") << frame::build(h("01"), 0xE025, "8650", true) << false << true
                                             << QByteArray("8650");
    // Here the frame's word E083 is not the requested E025, so when read without afterPrefix the
    // bytes 01 E0 are taken as the code. Data then starts at 83, and the expected payload is the
    // single byte 83 followed by 8650.
    QTest::newRow("imei, own code after the prefix") << frame::build(h("01"), 0xE083, "8650", true) << false << true
                                                     << h("E083").mid(1) + QByteArray("8650");
    QTest::newRow("no data") << frame::build({}, 0xE025, {}, true) << false << true << QByteArray();
    // A device answers with a code of its own: the frame decides.
    QTest::newRow("version, own code") << frame::build(h("01"), 0xE083, "V1.0", true) << true << true << QByteArray("V1.0");
    QTest::newRow("imei, another data code") << frame::build({}, 0xE00E, "8650", true) << false << true << QByteArray("8650");
    // Data whose first byte is F1 is still data: only the frame's command word marks a refusal.
    QTest::newRow("data beginning F1") << frame::build({}, 0xE100, h("F13132"), true) << false << true << h("F13132");
    QTest::newRow("bad checksum") << frame::build({}, 0xE025, "8650", false) << false << false << QByteArray();
    // The header AA 55 is replaced with 01 02, and the rest of the frame is left as built.
    QTest::newRow("no header") << h("0102") + imei.mid(2) << false << false << QByteArray();
    QTest::newRow("empty") << QByteArray() << false << false << QByteArray();
    QTest::newRow("cut short") << imei.left(imei.size() - 3) << false << false << QByteArray();
    // Never data: a refusal, an acceptance, with or without the prefix.
    // AA 55 00 05 01 00 F1 ..: read at offset 6 it would be the data F1.
    QTest::newRow("refusal with prefix, read without") << frame::build(h("01"), 0x00F1, {}, true) << false << false
                                                       << QByteArray();
    QTest::newRow("refusal") << frame::build(h("01"), 0x00F1, {}, true) << true << false << QByteArray();
    QTest::newRow("acceptance with prefix") << frame::build(h("01"), 0x00F0, {}, true) << false << false << QByteArray();
    QTest::newRow("acceptance without prefix") << frame::build({}, 0x00F0, {}, true) << false << false << QByteArray();
    QTest::newRow("refusal without prefix") << frame::build({}, 0x00F1, {}, true) << true << false << QByteArray();
}

void TestCommandFrame::replyData()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, afterPrefix);
    QFETCH(bool, ok);
    QFETCH(QByteArray, data);
    QByteArray got;
    // The prefix is always 01. afterPrefix also picks the requested code, E003 or E025, and got
    // must be empty on every row that fails.
    QCOMPARE(frame::dataReply(reply, h("01"), afterPrefix, afterPrefix ? 0xE003 : 0xE025, true, &got), ok);
    QCOMPARE(got, data);
}

// QTEST_APPLESS_MAIN creates no application object, as these functions only work on byte arrays.
QTEST_APPLESS_MAIN(TestCommandFrame)
#include "tst_commandframe.moc"
