#include "FuzzSupport.h"

#include "session/Session.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

// Qt's warnings at thousands of inputs a second would drown the fuzzer's
// own output and slow it down; fatal messages still end the run.
void quietMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Qt gets argv[0] only: libFuzzer reads its own options after this call.
    static int qtArgc = 1;
    static char *qtArgv[] = {(*argc > 0 ? (*argv)[0] : const_cast<char *>("fuzz")), nullptr};
    qInstallMessageHandler(quietMessages);
    new QCoreApplication(qtArgc, qtArgv); // lives as long as the process
    return 0;
}

void fuzzFail(const char *condition, const char *file, int line)
{
    std::fprintf(stderr, "==== property does not hold: %s (%s:%d)\n", condition, file, line);
    std::abort();
}

Session &sampleSession()
{
    static Session *session = [] {
        auto *s = new Session; // kept to the end: no teardown after the last input
        s->pump().setEnabled(false);
        s->setPortWriteBack(false);
        QString error;
        if (!s->loadScriptFile(QStringLiteral(DTU_EXAMPLES "/script.js"), &error)
            || !s->files().load(QStringLiteral(DTU_EXAMPLES "/wl260.txt")).complete()) {
            std::fprintf(stderr, "cannot load the sample device from %s: %s\n", DTU_EXAMPLES, qPrintable(error));
            std::exit(2);
        }
        return s;
    }();
    return *session;
}

QString workFolder()
{
    static QTemporaryDir folder;
    if (!folder.isValid())
        fuzzFail("a temporary folder", __FILE__, __LINE__);
    return folder.path();
}

InWorkFolder::InWorkFolder() : m_previous(QDir::currentPath())
{
    if (!QDir::setCurrent(workFolder()))
        fuzzFail("entering the work folder", __FILE__, __LINE__);
}

InWorkFolder::~InWorkFolder()
{
    QDir::setCurrent(m_previous);
}
