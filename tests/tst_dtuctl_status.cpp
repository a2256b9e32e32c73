// dtuctl's exit status and first line, for every command against every way
// a device can behave, over a pseudo-terminal and over TCP: the table that
// production scripts rely on. The cases run side by side (each with its own
// simulator) and are checked one by one afterwards.
#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

#include <memory>

namespace {

const QString kExamples = QStringLiteral(DTU_EXAMPLES);
// An acceptance (AA 55 00 05 01 00 F0, masked checksum) left on the line.
const QString kStaleAck = QStringLiteral("AA5500050100F0AB3B");

enum class Transport { Pty, Tcp };

// How the simulated device behaves, as dtusim's options.
struct Behaviour
{
    const char *name;
    QStringList flags;
};

const QList<Behaviour> &behaviours()
{
    static const QList<Behaviour> all{
        {"good", {}},
        {"silent", {"--silent"}},
        {"refuse", {"--refuse"}},
        {"bad checksum", {"--bad-checksum"}},
        // Left on the line before the command (after the channel selection
        // when opening makes one).
        {"stale bytes, then a good reply", {"--stale", kStaleAck, "--stale-after", "@"}},
        {"stale bytes, then silence", {"--stale", kStaleAck, "--silent"}},
        {"late reply", {"--slow", "700"}},
        // In the reply to the command itself (after the channel selection
        // when opening makes one).
        {"line lost mid-reply", {"--hang-up", "@+1"}},
        // Version, IMEI and clock answered with command words of its own.
        {"own codes", {"--own-codes"}},
    };
    return all;
}

// A command with the first line it prints for each behaviour (a line of
// the result on standard output; "!" marks a line of standard error) and
// the exit status. Behaviours left out of a map act as the given fallback.
struct Expectation
{
    int exit;
    QString line; // the first output line contains this
};

struct Command
{
    const char *name;
    QStringList args;
    bool overTcp; // also over TCP
    QMap<QString, Expectation> by; // behaviour name -> expectation
    bool overPty = true;
};

QList<Command> commands()
{
    const Expectation lost{3, QStringLiteral("!断开")};
    auto fill = [&](QMap<QString, Expectation> m) {
        // Stale bytes never count as the reply; a late reply is no reply.
        // A behaviour named with "/pty" holds over the serial line only.
        for (const QString &over : {QString(), QStringLiteral("/pty")}) {
            if (!over.isEmpty() && !m.contains("silent" + over))
                continue;
            if (!m.contains("stale bytes, then a good reply" + over) && (over.isEmpty() || m.contains("good" + over)))
                m["stale bytes, then a good reply" + over] = m["good" + over];
            if (!m.contains("stale bytes, then silence" + over))
                m["stale bytes, then silence" + over] = m["silent" + over];
            if (!m.contains("late reply" + over))
                m["late reply" + over] = m["silent" + over];
        }
        if (!m.contains("line lost mid-reply"))
            m["line lost mid-reply"] = lost;
        if (!m.contains("own codes"))
            m["own codes"] = m["good"];
        return m;
    };
    return {
        {"status", {"status"}, true,
         fill({{"good", {0, "DTU状态=2,待机状态"}}, {"silent", {1, "DTU状态读取失败，设备无响应！"}},
               {"refuse", {1, "[状态读取失败，返回数据包命令字非法！]"}},
               {"bad checksum", {1, "DTU状态读取失败，返回帧校验错误！"}}})},
        {"set-status", {"set-status", "2"}, true,
         fill({{"good", {0, "[状态设置成功]"}}, {"silent", {1, "[状态设置失败，设备无响应！]"}},
               {"refuse", {1, "[状态设置失败]"}}, {"bad checksum", {1, "[状态设置失败，返回帧校验错误！]"}}})},
        {"csq", {"csq"}, true,
         fill({{"good", {0, "DTU CSQ=23"}}, {"silent", {1, "信号读取失败"}},
               {"refuse", {1, "[信号读取失败，返回数据包命令字非法！]"}}, {"bad checksum", {1, "信号读取失败"}}})},
        {"version", {"version"}, true,
         fill({{"good", {0, "DTU版本号=WL260-V2.1.7"}}, {"silent", {1, "DTU版本号读取失败"}},
               {"refuse", {1, "DTU版本号读取失败"}}, {"bad checksum", {1, "DTU版本号读取失败"}}})},
        {"imei", {"imei"}, true,
         fill({{"good", {0, "IMEI=865012045678901"}}, {"silent", {1, "IMEI读取失败"}},
               {"refuse", {1, "IMEI读取失败"}}, {"bad checksum", {1, "IMEI读取失败"}}})},
        {"clock", {"clock"}, true,
         fill({{"good", {0, "设备时钟读取成功"}}, {"silent", {1, "设备时钟读取失败"}},
               {"refuse", {1, "设备时钟读取失败"}}, {"bad checksum", {1, "设备时钟读取失败"}}})},
        {"set-clock", {"set-clock"}, true,
         fill({{"good", {0, "设置设备时钟="}}, {"silent", {1, "设置设备时钟="}}, {"refuse", {1, "设置设备时钟="}},
               {"bad checksum", {1, "设置设备时钟="}}})},
        {"reset", {"reset"}, true,
         fill({{"good", {0, "[复位设备成功]"}}, {"silent", {1, "[复位设备失败，设备无响应！]"}},
               {"refuse", {1, "[复位设备失败]"}}, {"bad checksum", {1, "[复位设备失败，返回帧校验错误！]"}}})},
        {"defaults", {"defaults"}, true,
         fill({{"good", {0, "[参数设置成功]"}}, {"silent", {1, "[参数设置失败，设备无响应！]"}},
               {"refuse", {1, "[参数设置失败]"}}, {"bad checksum", {1, "[参数设置失败，返回帧校验错误！]"}}})},
        // A switch answered late is taken by the next attempt's wait: the
        // device did switch.
        {"mode", {"mode", "1"}, false,
         fill({{"good", {0, "[工作模式切换成功]"}}, {"late reply", {0, "[工作模式切换成功]"}},
               {"silent", {1, "[工作模式切换失败，设备无响应！]"}},
               {"refuse", {1, "[工作模式切换失败]"}}, {"bad checksum", {1, "[工作模式切换失败，返回帧校验错误！]"}}})},
        {"read", {"--config", kExamples + "/wl260.txt", "read"}, true,
         fill({{"good", {0, "[参数读取完毕]"}}, {"silent", {1, "[参数读取失败，设备无响应！]"}},
               {"refuse", {1, "[参数读取失败，返回数据包命令字非法！]"}},
               // Over the serial line the device is told its list first; a
               // switch it refused stops the read.
               {"refuse/pty", {1, "[参数读取失败，设备未报回所选参数表的参数！]"}},
               {"bad checksum", {1, "[参数读取失败，返回数据包校验错！]"}}})},
        // A switch that failed at opening is tried again before the row, and
        // its failure is the write's.
        {"write", {"--config", kExamples + "/wl260.txt", "write", "0034=120"}, true,
         fill({{"good", {0, "设置参数：心跳包时间间隔=120"}}, {"silent", {1, "设置参数：心跳包时间间隔=120"}},
               {"silent/pty", {1, "[参数设置失败，设备无响应！]"}},
               {"refuse", {1, "设置参数：心跳包时间间隔=120"}},
               {"refuse/pty", {1, "[参数设置失败，设备未切换到所选参数表！]"}},
               {"bad checksum", {1, "设置参数：心跳包时间间隔=120"}},
               {"bad checksum/pty", {1, "[参数设置失败，返回帧校验错误！]"}}})},
        // Raw data ask for no answer: only a line that goes counts. Bytes that
        // waited on the line are shown as received, before the echo. 5000
        // repetitions overfill a pseudo-terminal, so a line lost on the way
        // cuts the send short.
        {"send", {"--hex", "--repeat", "5000", "send", "0102030405060708090A"}, false,
         fill({{"good", {0, "发送数据：{01 02 03 04 05 06 07 08 09 0A }"}},
               {"silent", {0, "发送数据：{01 02 03 04 05 06 07 08 09 0A }"}},
               {"refuse", {0, "发送数据：{01 02 03 04 05 06 07 08 09 0A }"}},
               {"bad checksum", {0, "发送数据：{01 02 03 04 05 06 07 08 09 0A }"}},
               {"stale bytes, then a good reply", {0, "收到数据 ：{AA 55 00 05 01 00 F0 AB 3B }"}},
               {"stale bytes, then silence", {0, "收到数据 ：{AA 55 00 05 01 00 F0 AB 3B }"}},
               {"late reply", {0, "发送数据：{01 02 03 04 05 06 07 08 09 0A }"}}})},
        {"send over TCP", {"--hex", "send", "0102"}, true,
         fill({{"good", {0, "发送数据：{01 02 }"}}, {"silent", {0, "发送数据：{01 02 }"}},
               {"refuse", {0, "发送数据：{01 02 }"}}, {"bad checksum", {0, "发送数据：{01 02 }"}},
               {"stale bytes, then a good reply", {0, "收到数据 ：{AA 55 00 05 01 00 F0 AB 3B }"}},
               {"stale bytes, then silence", {0, "收到数据 ：{AA 55 00 05 01 00 F0 AB 3B }"}},
               {"late reply", {0, "发送数据：{01 02 }"}},
               // The data leave at once; when the reset comes is the line's
               // affair, not the command's.
               {"line lost mid-reply", {-2, ""}}}),
         false},
        // The command window shows any answer; a refused command was not
        // done.
        {"run", {"--config", kExamples + "/wl260.txt", "run", QStringLiteral("读取设备状态")}, true,
         fill({{"good", {0, "[读取设备状态]"}}, {"silent", {1, "[读取设备状态]"}}, {"refuse", {1, "[读取设备状态]"}},
               {"bad checksum", {0, "[读取设备状态]"}}})},
        // Modbus has its own framing: frame faults do not touch it.
        {"rtu read", {"rtu", "read"}, true,
         fill({{"good", {0, "AI0="}}, {"silent", {1, "RTU读取失败，设备无响应！"}}, {"refuse", {0, "AI0="}},
               {"bad checksum", {0, "AI0="}}})},
        {"rtu set", {"rtu", "set", "1", "on"}, true,
         fill({{"good", {0, " 发送：0110001400010200016484"}}, {"silent", {1, " 发送：0110001400010200016484"}},
               {"refuse", {0, " 发送：0110001400010200016484"}},
               {"bad checksum", {0, " 发送：0110001400010200016484"}}})},
    };
}

// One dtuctl run against its own simulator.
struct Case
{
    QString name;
    Transport transport;
    QStringList simFlags;
    QStringList args;
    Expectation expected;

    QProcess sim;
    QProcess tool;
    bool started = false;
    bool finished = false;
    int exitCode = -1;
    QString out, err;

    ~Case()
    {
        for (QProcess *p : {&tool, &sim}) {
            p->kill();
            p->waitForFinished(2000);
        }
    }

    void start()
    {
        started = true;
        QStringList simArgs{"--script", kExamples + "/script.js", "--config", kExamples + "/wl260.txt"};
        simArgs << (transport == Transport::Tcp ? QStringList{"--tcp", "127.0.0.1:0"} : QStringList{"--pty"})
                << simFlags;
        QObject::connect(&sim, &QProcess::readyReadStandardOutput, [this] {
            if (tool.state() != QProcess::NotRunning || finished || !sim.canReadLine())
                return;
            QString address = QString::fromUtf8(sim.readLine()).trimmed();
            QStringList channel{"--port", address};
            if (transport == Transport::Tcp)
                channel = QStringList{"--tcp", address.section(QLatin1Char(' '), 1)};
            tool.start(QStringLiteral(DTUCTL_PATH), channel + QStringList{"--script", kExamples + "/script.js",
                                                                          "--reply-timeout", "300"}
                                                            + args);
        });
        QObject::connect(&tool, &QProcess::finished, [this](int code, QProcess::ExitStatus status) {
            exitCode = status == QProcess::NormalExit ? code : -1;
            out = QString::fromUtf8(tool.readAllStandardOutput());
            err = QString::fromUtf8(tool.readAllStandardError());
            finished = true;
            sim.kill();
        });
        sim.start(QStringLiteral(DTUSIM_PATH), simArgs);
    }
};

} // namespace

class TestDtuctlStatus : public QObject
{
    Q_OBJECT
private slots:
    void everyCommandAgainstEveryDevice();
};

void TestDtuctlStatus::everyCommandAgainstEveryDevice()
{
    std::vector<std::unique_ptr<Case>> cases;
    for (const Command &c : commands()) {
        for (const Transport t : {Transport::Pty, Transport::Tcp}) {
            if ((t == Transport::Tcp && !c.overTcp) || (t == Transport::Pty && !c.overPty))
                continue;
            for (const Behaviour &b : behaviours()) {
                if (c.by.value(b.name).exit == -2)
                    continue; // not a case for this command
                auto one = std::make_unique<Case>();
                one->name = QStringLiteral("%1 / %2 / %3").arg(c.name, b.name, t == Transport::Tcp ? "tcp" : "pty");
                one->transport = t;
                // "@" is the number of replies opening takes: the channel
                // selection, over a serial line with an interface list.
                const int opening = t == Transport::Pty && c.args.contains("--config") ? 1 : 0;
                for (const QString &flag : b.flags)
                    one->simFlags << (flag == "@" ? QString::number(opening)
                                      : flag == "@+1" ? QString::number(opening + 1) : flag);
                one->args = c.args;
                one->expected = c.by.value(b.name + QLatin1String(t == Transport::Pty ? "/pty" : ""), c.by.value(b.name));
                cases.push_back(std::move(one));
            }
        }
    }
    // The mode switch retries for up to 40 half-second waits; the rest are
    // quick. A few at a time keep the machine responsive.
    constexpr int parallel = 8;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        int running = 0;
        bool allDone = true;
        for (auto &c : cases) {
            if (c->started && !c->finished)
                ++running;
            allDone = allDone && c->finished;
        }
        if (allDone)
            break;
        for (auto &c : cases)
            if (!c->started && running < parallel) {
                c->start();
                ++running;
            }
        QTest::qWait(20);
        QVERIFY2(clock.elapsed() < 240000, "the table did not finish in four minutes");
    }

    QStringList failures;
    for (const auto &c : cases) {
        const bool onError = c->expected.line.startsWith(QLatin1Char('!'));
        const QString wanted = onError ? c->expected.line.mid(1) : c->expected.line;
        const QString text = onError ? c->err : c->out;
        // Bytes that waited on the line are shown as received data before
        // the command's own lines.
        const QString received = QStringLiteral("收到数据 ：");
        QStringList lines = text.split(QLatin1Char('\n'));
        const bool showedStale = !lines.isEmpty() && lines.first().contains(received);
        if (!wanted.contains(received))
            lines.removeIf([&](const QString &line) { return line.contains(received); });
        const QString first = lines.value(0);
        bool lineOk = onError ? text.contains(wanted) : first.contains(wanted);
        if (c->name.contains(QStringLiteral("stale bytes, then silence")) && !showedStale)
            lineOk = false;
        if (c->exitCode != c->expected.exit || !lineOk)
            failures << QStringLiteral("%1: exit %2 (want %3), first line \"%4\" (want \"%5\")%6")
                            .arg(c->name)
                            .arg(c->exitCode)
                            .arg(c->expected.exit)
                            .arg(onError ? c->err.trimmed() : first, c->expected.line,
                                 c->err.isEmpty() ? QString() : QStringLiteral(" stderr: ") + c->err.trimmed());
    }
    for (const QString &f : std::as_const(failures))
        qWarning().noquote() << f;
    QVERIFY2(failures.isEmpty(), qPrintable(QStringLiteral("%1 of %2 cases differ").arg(failures.size()).arg(cases.size())));
}

QTEST_GUILESS_MAIN(TestDtuctlStatus)
#include "tst_dtuctl_status.moc"
