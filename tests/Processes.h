#pragma once

// dtusim and dtuctl run as the user runs them, for the process tests.
#include <QProcess>
#include <QString>
#include <QStringList>

inline const QString kExamples = QStringLiteral(DTU_EXAMPLES);

struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

// A simulator process serving a pseudo-terminal (or TCP).
struct Simulator
{
    QProcess process;
    QString address;

    explicit Simulator(const QStringList &extra, bool tcp = false)
    {
        QStringList args{"--script", kExamples + "/script.js", "--config", kExamples + "/wl260.txt"};
        args << (tcp ? QStringList{"--tcp", "127.0.0.1:0"} : QStringList{"--pty"}) << extra;
        start(args);
        if (tcp)
            address = address.section(QLatin1Char(' '), 1);
    }
    // Exactly `args`, from `workDir`; no address when it did not start serving.
    Simulator(const QString &workDir, const QStringList &args)
    {
        process.setWorkingDirectory(workDir);
        start(args);
    }
    void start(const QStringList &args)
    {
        process.start(QStringLiteral(DTUSIM_PATH), args);
        if (process.waitForReadyRead(5000))
            address = QString::fromUtf8(process.readLine()).trimmed();
    }
    ~Simulator()
    {
        process.terminate();
        if (!process.waitForFinished(3000))
            process.kill();
    }
};

inline Run dtuctl(const QStringList &args, const QString &workDir = QString())
{
    QProcess p;
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    p.start(QStringLiteral(DTUCTL_PATH), args);
    Run r;
    if (!p.waitForFinished(30000)) {
        p.kill();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

