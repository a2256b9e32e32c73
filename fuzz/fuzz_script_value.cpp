// Values handed to the device script (hexinput, ascinput). The script must
// see exactly the value given: quotes, backslashes, line ends or script text
// in it can neither break nor inject script. The first byte chooses how the
// rest becomes text: each byte one character, UTF-8, or UTF-16 units (lone
// surrogates included).
#include "FuzzSupport.h"

#include "session/Session.h"

#include <cstring>

// The script engine keeps its objects in memory of its own, which the leak
// checker does not scan: whatever they point to would be reported as leaked.
extern "C" int __lsan_is_turned_off()
{
    return 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray bytes = bytesOf(input + 1, size - 1);
    QString value;
    switch (input[0] % 3) {
    case 0: value = QString::fromLatin1(bytes); break;
    case 1: value = QString::fromUtf8(bytes); break;
    default:
        value = QString(bytes.size() / 2, Qt::Uninitialized);
        std::memcpy(value.data(), bytes.constData(), size_t(value.size()) * sizeof(QChar));
        break;
    }

    ScriptHost &script = sampleSession().script();
    script.setGlobal(QStringLiteral("hexinput"), value);
    script.setGlobal(QStringLiteral("ascinput"), value);
    // Read directly, and through the sample script's own function that
    // returns hexinput as it is.
    for (const char *echo : {"hexinput", "ascinput", "GetHex()"}) {
        const ScriptResult r = script.evaluate(QString::fromLatin1(echo));
        FUZZ_CHECK(r.ok && r.text == value);
        const ScriptResult type = script.evaluate(QStringLiteral("typeof ") + QString::fromLatin1(echo));
        FUZZ_CHECK(type.ok && type.text == QLatin1String("string"));
    }
    if (input[0] % 3 == 0)
        FUZZ_CHECK(script.evaluate(QStringLiteral("ascinput")).text.toLatin1() == bytes);
    return 0;
}
