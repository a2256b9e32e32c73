/*
 * Checks the gbk text helpers in both directions: each table row must encode text to exactly the
 * given bytes and decode them back. Bad input bytes must turn into U+FFFD while decoding goes on,
 * and a character GBK cannot hold becomes '?'. A stream decoder must hold a character split across
 * two chunks. The file helpers must round-trip text, name a missing path in the error and refuse
 * an oversized file before reading it.
 */
#include "link/GbkText.h"

#include <QTemporaryDir>
#include <QtTest>

class TestGbkText : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void invalidBytesDoNotStopDecoding_data();
    void invalidBytesDoNotStopDecoding();
    void unmappableCharacterBecomesQuestionMark();
    void streamKeepsSplitCharacter();
    void fileReadWrite();
    void missingFileNamesIt();
    void hugeFileIsRefusedUnread();
};

void TestGbkText::roundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("ascii") << "AT+CSQ" << QByteArray("AT+CSQ");
    QTest::newRow("chinese") << QStringLiteral("参数") << QByteArray::fromHex("b2cecafd");
    // The zero-byte row checks that QChar(0) passes through as a 0x00 byte and does not end the
    // string; the byte array is built with an explicit length of 3 for that reason.
    QTest::newRow("zero byte") << QString(QStringLiteral("A") + QChar(0) + QStringLiteral("B"))
                               << QByteArray("A\0B", 3);
    QTest::newRow("mixed") << QStringLiteral("心跳=240") << QByteArray::fromHex("d0c4ccf83d323430");
}

void TestGbkText::roundTrip()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(gbk::encode(text).toHex(), bytes.toHex());
    QCOMPARE(gbk::decode(bytes), text);
}

void TestGbkText::invalidBytesDoNotStopDecoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    const QString bad(QChar(0xFFFD));
    // B2 opens a two-byte character but is followed by a newline, so it decodes to one U+FFFD and
    // the newline and B still come through; the second row shows the same for a lead byte cut off
    // by the end of input.
    QTest::newRow("lead byte then newline") << QByteArray::fromHex("41b20a42") << QString("A" + bad + "\nB");
    QTest::newRow("lead byte at end") << QByteArray::fromHex("4142b2") << QString("AB" + bad);
}

void TestGbkText::invalidBytesDoNotStopDecoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(gbk::decode(bytes), text);
}

void TestGbkText::unmappableCharacterBecomesQuestionMark()
{
    // A character GBK cannot hold must not take the rest of the text with it.
    QCOMPARE(gbk::encode(QStringLiteral("A😀B")), QByteArray("A?B"));
}

void TestGbkText::streamKeepsSplitCharacter()
{
    gbk::StreamDecoder decoder;
    // The trailing B2 is an incomplete character, so the decoder returns only A and keeps B2; the
    // next chunk's CE completes it into one character before B.
    QCOMPARE(decoder.decode(QByteArray::fromHex("41b2")), QStringLiteral("A"));
    QCOMPARE(decoder.decode(QByteArray::fromHex("ce42")), QStringLiteral("参B"));
}

void TestGbkText::fileReadWrite()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("p.txt");
    const QString text = QStringLiteral("{\r\n  \"Title\": \"演示终端\"\r\n}\r\n");
    QString error;
    QVERIFY2(gbk::writeTextFile(path, text, &error), qPrintable(error));
    QFile raw(path);
    QVERIFY(raw.open(QIODevice::ReadOnly));
    // The raw file bytes are compared with gbk::encode, so the file must hold GBK with the CRLF
    // line ends exactly as given.
    QCOMPARE(raw.readAll(), gbk::encode(text));
    QString back;
    QVERIFY(gbk::readTextFile(path, &back, &error));
    QCOMPARE(back, text);
}

void TestGbkText::missingFileNamesIt()
{
    QString text, error;
    QVERIFY(!gbk::readTextFile("/nonexistent/script.js", &text, &error));
    QVERIFY(error.contains("/nonexistent/script.js"));
}

void TestGbkText::hugeFileIsRefusedUnread()
{
    // A 100 MB file (sparse: nothing to write) is refused with its size and
    // the limit, not read into memory.
    QTemporaryDir dir;
    QFile big(dir.filePath("huge.txt"));
    QVERIFY(big.open(QIODevice::WriteOnly));
    // resize extends the file without writing data, which gives it a 100 MB size cheaply.
    QVERIFY(big.resize(100LL * 1024 * 1024));
    big.close();
    QString text, error;
    QVERIFY(!gbk::readTextFile(big.fileName(), &text, &error));
    // text must stay empty: the refusal comes before any content is loaded.
    QVERIFY(text.isEmpty());
    QVERIFY2(error.contains(QString::number(100LL * 1024 * 1024)) && error.contains(QString::number(gbk::MaxTextFileBytes)),
             qPrintable(error));
}

// No QApplication is created, since the gbk functions are called directly.
QTEST_APPLESS_MAIN(TestGbkText)
#include "tst_gbktext.moc"
