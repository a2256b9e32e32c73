// Files survive a crash: a child that saves a 2000-row parameter file,
// writes the port settings back and writes lastfile.log in a loop is killed
// (SIGKILL) at random moments, a few hundred times; every file is then one
// of the versions the program writes, byte for byte: never damaged, and,
// once written, never missing. Each kill is aimed at a random point of the
// child's second step, measured by the length of its first, so it lands
// among the writes on a fast machine and on a slow one alike.
#include "FileWriterLoop.h"
#include "link/GbkText.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QStringList kFiles{"doc.txt", "saved.txt", "lastfile.log"};

} // namespace

class TestCrashSafe : public QObject
{
    Q_OBJECT
private slots:
    void filesAreOldOrNewAfterAKill();
};

void TestCrashSafe::filesAreOldOrNewAfterAKill()
{
    QTemporaryDir dir;
    const QString templ = dir.filePath("template.txt");
    QVERIFY(gbk::writeTextFile(templ, filewriter::templateText(), nullptr));
    auto prepare = [&](const QString &folder) {
        QDir().mkpath(folder);
        QFile::remove(QDir(folder).filePath("doc.txt"));
        return QFile::copy(QStringLiteral(DTU_EXAMPLES "/script.js"), QDir(folder).filePath("script.js"))
               || QFile::exists(QDir(folder).filePath("script.js"));
    };
    auto resetDoc = [&](const QString &folder) {
        // Each run starts from the same loaded file, so that the versions
        // the writes can make are few and known.
        const QString doc = QDir(folder).filePath("doc.txt");
        QFile::remove(doc + ".new");
        return QFile::copy(templ, doc + ".new") && ::rename(qPrintable(doc + ".new"), qPrintable(doc)) == 0;
    };

    // Every version each file can have: the same steps in this process.
    QHash<QString, QSet<QByteArray>> versions;
    {
        const QString ref = dir.filePath("reference");
        QVERIFY(prepare(ref) && resetDoc(ref));
        versions["doc.txt"].insert(contents(QDir(ref).filePath("doc.txt")));
        const QString here = QDir::currentPath();
        filewriter::Loop loop;
        QVERIFY(loop.start(ref));
        for (int k = 0; k < 4; ++k) {
            loop.step(k);
            for (const QString &f : kFiles)
                versions[f].insert(contents(QDir(ref).filePath(f)));
        }
        QDir::setCurrent(here);
    }
    // The value, and the port settings written back by the step before.
    QCOMPARE(versions["saved.txt"].size(), 3);
    QVERIFY(contents(dir.filePath("reference/saved.txt")).size() > 100000);

    const QString work = dir.filePath("work");
    QVERIFY(prepare(work));
    QSet<QString> written; // files that exist: they must not go missing
    QHash<QString, QSet<QByteArray>> seen; // versions found after a kill
    QRandomGenerator random(20261212);
    int rounds = qEnvironmentVariableIntValue("DTU_CRASH_ROUNDS");
    if (rounds <= 0)
        rounds = 200;
    for (int round = 0; round < rounds; ++round) {
        QVERIFY(resetDoc(work));
        written.insert("doc.txt");
        QProcess child;
        child.start(QStringLiteral(FILE_WRITER_PATH), {work});
        auto nextLine = [&child] {
            while (!child.canReadLine() && child.waitForReadyRead(30000)) {
            }
            return child.readLine().trimmed();
        };
        QCOMPARE(nextLine(), QByteArray("ready"));
        QCOMPARE(nextLine(), QByteArray("step 0 0"));
        const QList<QByteArray> second = nextLine().split(' ');
        QVERIFY(second.size() == 3 && second[1] == "1");
        // Anywhere in the second step, or just after it.
        const int stepMs = second[2].toInt();
        QTest::qSleep(int(random.bounded(stepMs * 6 / 5 + 1)));
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished(5000));
        for (const QString &f : kFiles) {
            const QString path = QDir(work).filePath(f);
            if (!QFile::exists(path)) {
                QVERIFY2(!written.contains(f), qPrintable(QStringLiteral("round %1: %2 went missing").arg(round).arg(f)));
                continue;
            }
            written.insert(f);
            const QByteArray now = contents(path);
            QVERIFY2(versions[f].contains(now),
                     qPrintable(QStringLiteral("round %1: %2 is damaged (%3 bytes)").arg(round).arg(f).arg(now.size())));
            seen[f].insert(now);
        }
    }
    // The kills came before some writes of the second step and after others:
    // each file was found as the first step left it and as the second did.
    for (const QString &f : kFiles)
        QVERIFY2(seen[f].size() >= 2, qPrintable(QStringLiteral("%1: one version only").arg(f)));
    // No temporary files left to pile up beyond the one a kill can leave.
    QVERIFY(QDir(work).entryList(QDir::Files).size() <= kFiles.size() + 1 + 3);
}

QTEST_MAIN(TestCrashSafe)
#include "tst_crashsafe.moc"
