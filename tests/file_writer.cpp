// The child of the crash test: writes the files of a working session in a
// loop until it is killed. Prints "ready" once its files are loaded, then
// "step K MS" as each step K begins, MS the time the step before took, so
// the test can aim its kill into a step whatever the machine's pace.
#include "FileWriterLoop.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    filewriter::Loop loop;
    if (argc < 2 || !loop.start(QString::fromLocal8Bit(argv[1])))
        return 2;
    std::puts("ready");
    std::fflush(stdout);
    QElapsedTimer took;
    for (int k = 0;; ++k) {
        std::printf("step %d %lld\n", k, k > 0 ? (long long)took.elapsed() : 0LL);
        std::fflush(stdout);
        took.start();
        loop.step(k);
    }
}
