// A row's OnList value list and the value conversions of the markers
// GetStr(), GetFloat(), SetStr() and SetFloat(), from the text a parameter
// file gives them.
#include "FuzzSupport.h"

#include "params/ValueCodec.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size)
{
    const QString text = QString::fromUtf8(bytesOf(input, size));

    ValueList list;
    QString error;
    if (ValueList::parse(text, &list, &error)) {
        for (const QString &value : std::as_const(list.values)) {
            const QString hexValue = QStringLiteral("HEX:") + value;
            const int first = list.indexOfFirstHexValue(hexValue);
            const int last = list.indexOfLastHexValue(hexValue);
            // Both searches find a match or neither does, in order.
            FUZZ_CHECK(first <= last && (first < 0) == (last < 0));
            FUZZ_CHECK(first < 0 || (first < list.texts.size() && list.values[first] == value));
        }
    } else {
        FUZZ_CHECK(!error.isEmpty());
    }

    valuecodec::decodeHexString(text);
    valuecodec::decodeHexSingle(text);
    valuecodec::encodeHexString(text);
    FUZZ_CHECK(!valuecodec::replaceNan(text).contains(QLatin1String("nan"), Qt::CaseInsensitive));
    // A number typed for SetFloat() shows again as GetFloat() reads it back.
    QString hex;
    if (valuecodec::singleToHex(text, &hex)) {
        FUZZ_CHECK(hex.size() == 8);
        const float typed = float(text.trimmed().toDouble());
        if (std::isfinite(typed)) {
            const double shown = valuecodec::decodeHexSingle(hex).toDouble();
            FUZZ_CHECK(std::abs(shown - double(typed)) <= 0.0005 + std::abs(double(typed)) * 1e-6);
        }
    }
    return 0;
}
