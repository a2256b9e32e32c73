// A parameter file as it lies on disk (GBK JSON), loaded by the program's
// own loader into a session that runs the sample device's script, then
// saved and loaded again. A relative interface file name is looked up in
// the run's own folder.
#include "FuzzSupport.h"

#include "link/GbkText.h"
#include "session/Session.h"

#include <QDir>
#include <QFile>

// The script engine keeps its objects in memory of its own, which the leak
// checker does not scan: whatever they point to would be reported as leaked.
extern "C" int __lsan_is_turned_off()
{
    return 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size)
{
    Session &session = sampleSession();
    // A runaway OnGet costs its time limit on every input that has it.
    session.script().setTimeLimitMs(200);
    const InWorkFolder here;

    const QString path = QDir(workFolder()).filePath(QStringLiteral("device.txt"));
    const QString saved = QDir(workFolder()).filePath(QStringLiteral("saved.txt"));
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(file.write(reinterpret_cast<const char *>(input), qint64(size)) == qint64(size));
    file.close();

    const bool hadDocument = session.files().hasDocument();
    const QString hadPath = session.files().path();
    const int hadRows = session.lists().main.size();
    const LoadOutcome loaded = session.files().load(path);
    // No parameter file: refused, and nothing changed.
    if (loaded.refused) {
        FUZZ_CHECK(!loaded.ok && !loaded.error.isEmpty());
        FUZZ_CHECK(session.files().hasDocument() == hadDocument && session.files().path() == hadPath);
        FUZZ_CHECK(session.lists().main.size() == hadRows);
        return 0;
    }
    FUZZ_CHECK(loaded.ok == session.files().hasDocument());
    FUZZ_CHECK(loaded.ok || (session.lists().main.size() == 0 && session.lists().interface.size() == 0));
    if (!loaded.ok)
        return 0;
    FUZZ_CHECK(session.lists().main.size() <= int(size)); // each row comes from an element of the text
    QString error;
    FUZZ_CHECK(session.files().save(saved, &error));

    // A file the program saved loads again, unless its GBK bytes happen to
    // read as UTF-8, which the loader refuses by design.
    QFile back(saved);
    FUZZ_CHECK(back.open(QIODevice::ReadOnly));
    const QByteArray bytes = back.readAll();
    const LoadOutcome again = session.files().load(saved);
    FUZZ_CHECK(again.ok || gbk::looksLikeUtf8(bytes));
    return 0;
}
