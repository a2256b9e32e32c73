// "lastfile.log" in the working folder, whatever it holds: the path read
// from it, and that path remembered and read back.
#include "FuzzSupport.h"

#include "link/GbkText.h"
#include "params/ParameterFiles.h"

#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size)
{
    const InWorkFolder here;
    QFile log(ParameterFiles::lastFileLogPath());
    FUZZ_CHECK(log.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(log.write(reinterpret_cast<const char *>(input), qint64(size)) == qint64(size));
    log.close();

    const QString path = ParameterFiles::lastFile();
    FUZZ_CHECK(!path.endsWith(QLatin1Char('\n')) && !path.endsWith(QLatin1Char('\r')));
    // A path the program remembers is the path it reads back, as long as
    // GBK can hold it (bytes that were no GBK came in as U+FFFD).
    if (!path.contains(QChar::ReplacementCharacter) && gbk::canEncode(path)) {
        FUZZ_CHECK(ParameterFiles::rememberLastFile(path));
        FUZZ_CHECK(ParameterFiles::lastFile() == path);
    }
    return 0;
}
