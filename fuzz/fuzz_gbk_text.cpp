// GBK bytes from the device and from files: decoded whole, decoded as a
// stream in two pieces, checked for UTF-8, and encoded again.
#include "FuzzSupport.h"

#include "link/GbkText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray bytes = bytesOf(input + 1, size - 1);
    const qsizetype split = bytes.isEmpty() ? 0 : input[0] % (bytes.size() + 1);

    const QString text = gbk::decode(bytes);
    gbk::looksLikeUtf8(bytes);
    gbk::canEncode(text);
    gbk::encode(text);

    // A character split between two reads decodes as if it came whole.
    gbk::StreamDecoder whole;
    gbk::StreamDecoder pieces;
    const QString once = whole.decode(bytes);
    const QString twice = pieces.decode(bytes.left(split)) + pieces.decode(bytes.mid(split));
    FUZZ_CHECK(once == twice);
    // Decoding a whole text differs from the stream only in a trailing half
    // character, which it shows instead of holding it back.
    FUZZ_CHECK(text.startsWith(once) && text.size() <= once.size() + 1);
    return 0;
}
