#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

class Session;

// Shared by every fuzz target: LLVMFuzzerInitialize (FuzzSupport.cpp) makes
// the QCoreApplication that timers, files and the script engine need.

inline QByteArray bytesOf(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// The sample device (examples/script.js, wl260.txt and its interface list)
// in a session without a channel, loaded once.
Session &sampleSession();

// A folder of the run's own for inputs that must be files; removed at a
// normal end.
QString workFolder();

// The working folder is the run's own while one input runs, and only then:
// libFuzzer opens corpus and crash files by paths relative to where it was
// started.
class InWorkFolder
{
public:
    InWorkFolder();
    ~InWorkFolder();
    InWorkFolder(const InWorkFolder &) = delete;
    InWorkFolder &operator=(const InWorkFolder &) = delete;

private:
    QString m_previous;
};

// A property that does not hold is a finding like a crash: libFuzzer keeps
// the input that broke it.
[[noreturn]] void fuzzFail(const char *condition, const char *file, int line);
#define FUZZ_CHECK(condition) ((condition) ? void(0) : fuzzFail(#condition, __FILE__, __LINE__))
