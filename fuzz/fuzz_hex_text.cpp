// Hex text as the user types it (transparent test in hex mode, the CRC
// button, hex editors and command codes), and the text typed in text mode.
#include "FuzzSupport.h"

#include "consoles/TransparentTest.h"
#include "link/HexCodec.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size)
{
    const QByteArray raw = bytesOf(input, size);
    const QString text = QString::fromUtf8(raw);

    hex::hexToInt(text);
    hex::commandCodeFromText(text);
    TransparentTest::inputBytes(text, false);
    const QByteArray bytes = TransparentTest::inputBytes(text, true);
    if (!TransparentTest::hexInputError(text).isEmpty()) {
        // Anything but hex digits and blanks is refused whole: nothing to
        // send, and the CRC button leaves the text as it is.
        FUZZ_CHECK(bytes.isEmpty() && TransparentTest::appendModbusCrc(text) == text);
    } else {
        const auto digits = std::count_if(text.begin(), text.end(), [](QChar c) { return !c.isSpace(); });
        FUZZ_CHECK(bytes.size() == digits / 2);
        // The CRC button's result checks itself: the CRC over data and CRC is 0.
        const QByteArray withCrc = hex::hexTextToBytes(TransparentTest::appendModbusCrc(text));
        FUZZ_CHECK(withCrc.left(bytes.size()) == bytes && withCrc.size() == bytes.size() + 2);
        FUZZ_CHECK(hex::modbusCrcBytes(withCrc) == QByteArray(2, '\0'));
    }

    // Bytes shown as hex read back as the same bytes.
    FUZZ_CHECK(hex::hexTextToBytes(hex::bytesToHexText(raw)) == raw);
    FUZZ_CHECK(hex::bytesToTraceText(raw).size() == 3 * raw.size());
    return 0;
}
