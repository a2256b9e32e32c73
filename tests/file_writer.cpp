// The child of the crash test: writes the files of a working session in a
// loop until it is killed. Prints "ready" once its files are loaded.
#include "FileWriterLoop.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    filewriter::Loop loop;
    if (argc < 2 || !loop.start(QString::fromLocal8Bit(argv[1])))
        return 2;
    std::puts("ready");
    std::fflush(stdout);
    for (int k = 0;; ++k)
        loop.step(k);
}
