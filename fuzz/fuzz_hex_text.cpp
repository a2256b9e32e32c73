// Hex text as the user types it (transparent test in hex mode, the CRC
// button, hex editors and command codes), and the text typed in text mode.
#include "FuzzSupport.h"

#include "consoles/TransparentTest.h"
#include "link/HexCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size)
{
    const QByteArray raw = bytesOf(input, size);
    const QString text = QString::fromUtf8(raw);

    hex::hexToInt(text);
    hex::commandCodeFromText(text);
    QString digits = text;
    digits.remove(QLatin1Char(' '));
    const QByteArray bytes = TransparentTest::inputBytes(text, true);
    FUZZ_CHECK(bytes.size() == digits.size() / 2);
    TransparentTest::inputBytes(text, false);

    // The CRC button's result checks itself: the CRC over data and CRC is 0.
    const QByteArray withCrc = hex::hexTextToBytes(TransparentTest::appendModbusCrc(text));
    FUZZ_CHECK(withCrc.left(bytes.size()) == bytes && withCrc.size() == bytes.size() + 2);
    FUZZ_CHECK(hex::modbusCrcBytes(withCrc) == QByteArray(2, '\0'));

    // Bytes shown as hex read back as the same bytes.
    FUZZ_CHECK(hex::hexTextToBytes(hex::bytesToHexText(raw)) == raw);
    FUZZ_CHECK(hex::bytesToTraceText(raw).size() == 3 * raw.size());
    return 0;
}
