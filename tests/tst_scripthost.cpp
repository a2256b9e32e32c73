/*
 * Checks ScriptHost, which evaluates JavaScript: what text a completion value becomes, that
 * globals persist between calls, how engine errors are reported, and that values set from C++ stay
 * data. Several tests compare a text evaluated plainly with the same text behind "0, ", which only
 * the engine's full parse can run. Any direct handling of plain calls, reads and assignments must
 * therefore give the same ok, text, error and integer, and leave the same globals. Other tests
 * cover hosts in many threads sharing one engine under ScriptHost::Turn, a per-host time limit
 * that interrupts endless loops, loading a GBK script file, and GetCmd.
 */
#include "script/ScriptHost.h"

#include <QTemporaryDir>
#include <QThread>

#include <memory>
#include <vector>
#include <QtTest>

class TestScriptHost : public QObject
{
    Q_OBJECT
private slots:
    void completionValues_data();
    void completionValues();
    void globalsPersistBetweenEvaluations();
    void errorsCarryTheEngineMessage_data();
    void errorsCarryTheEngineMessage();
    void valuesAreSetAsData();
    void directCallsAnswerAsTheEngineDoes_data();
    void directCallsAnswerAsTheEngineDoes();
    void directReadsAndAssignmentsAnswerAsTheEngineDoes_data();
    void directReadsAndAssignmentsAnswerAsTheEngineDoes();
    void sharedEngineTakesTurnsAcrossThreads();
    void endlessLoopIsInterrupted_data();
    void endlessLoopIsInterrupted();
    void hostsInManyThreadsAreEachStoppedAtTheirOwnLimit();
    void scriptFileIsGbkAndLoadErrorsAreIgnored();
    void missingScriptFileIsReported();
    void getCmdAsksTheScript();
};

void TestScriptHost::completionValues_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("text");
    // A string completion value comes back as its characters, without quotes.
    QTest::newRow("string") << "'7000';" << "7000";
    // Numbers become decimal text, so 0x7000 reads back as 28672.
    QTest::newRow("number is decimal text") << "0x7000" << "28672";
    // A var statement has no completion value; undefined maps to empty text, not the word
    // undefined.
    QTest::newRow("undefined is empty") << "var unused = 1;" << "";
    // Only the last expression statement counts, so 1 and 2 are discarded and the text is x.
    QTest::newRow("last expression statement") << "1; 2; 'x'" << "x";
    // An assignment completes with the assigned value; hexinput becomes a global as a side effect.
    QTest::newRow("assignment value") << "hexinput=\"0A\"" << "0A";
}

void TestScriptHost::completionValues()
{
    QFETCH(QString, program);
    QFETCH(QString, text);
    ScriptHost host;
    const ScriptResult r = host.evaluate(program);
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.text, text);
}

void TestScriptHost::globalsPersistBetweenEvaluations()
{
    ScriptHost host;
    QVERIFY(host.evaluate("function Twice(x) { return x * 2; } var base = 20;").ok);
    // Assigning an undeclared name without var creates a global in sloppy mode.
    QVERIFY(host.evaluate("counter = 1").ok);
    // The function and var from the first evaluation and the global from the second are all
    // visible here: 20 * 2 + 1 gives 41.
    QCOMPARE(host.evaluate("Twice(base) + counter").text, QStringLiteral("41"));
}

void TestScriptHost::errorsCarryTheEngineMessage_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("message");
    // The engine's message names the identifier it could not find.
    QTest::newRow("unknown function") << "NoSuchFunction();" << "NoSuchFunction";
    // "function (" does not parse, and the message must carry the error's type name.
    QTest::newRow("syntax error") << "function (" << "SyntaxError";
    // A thrown value that is not an Error still shows up as its string.
    QTest::newRow("thrown string") << "throw 'device says no'" << "device says no";
    QTest::newRow("thrown error") << "throw new Error('bad value')" << "bad value";
}

void TestScriptHost::errorsCarryTheEngineMessage()
{
    QFETCH(QString, program);
    QFETCH(QString, message);
    ScriptHost host;
    const ScriptResult r = host.evaluate(program);
    QVERIFY(!r.ok);
    // Only containment is checked, so any wording the host puts around the engine's message is
    // allowed.
    QVERIFY2(r.error.contains(message), qPrintable(r.error));
    // The host is still usable after an error.
    QCOMPARE(host.evaluate("1+1").text, QStringLiteral("2"));
}

void TestScriptHost::valuesAreSetAsData()
{
    ScriptHost host;
    // Quotes, a backslash and a call: pasted into source it would end the string and run Evil();
    // as data it must come back unchanged.
    const QString typed = QStringLiteral("a\"b\\c\"; Evil(); \"");
    host.setGlobal("ascinput", typed);
    const ScriptResult r = host.evaluate("ascinput");
    QVERIFY(r.ok);
    QCOMPARE(r.text, typed);
    // Equal lengths show that no escape characters were added or consumed on the way in.
    QCOMPARE(host.evaluate("ascinput.length").text, QString::number(typed.size()));
}

void TestScriptHost::directCallsAnswerAsTheEngineDoes_data()
{
    // A text that only calls a function is called directly; the same call
    // behind "0, " is evaluated by the engine. Both must answer alike.
    QTest::addColumn<QString>("call");
    QTest::newRow("text") << "Text();";
    QTest::newRow("number") << "Number()";
    QTest::newRow("undefined") << "Nothing();";
    // Echo returns its argument, a slash and the argument count, so this gives CMD_GETPARAM/1 and
    // the count is checked as well.
    QTest::newRow("argument") << "Echo(\"CMD_GETPARAM\");";
    QTest::newRow("spaces") << "  Echo ( \"a b\" ) ; ";
    // The JS text is Echo("a\"b"), so the direct path must decode the escape as the engine does
    // and return a"b/1.
    QTest::newRow("escaped argument") << "Echo(\"a\\\"b\")";
    // A sloppy-mode function called plainly gets the global object as this, and the direct call
    // must not pass anything else.
    QTest::newRow("this is the global object") << "Self()";
    QTest::newRow("reads a global") << "ReadsHexinput()";
    // A strict function called plainly gets undefined as this, so String(this) gives the text
    // undefined.
    QTest::newRow("strict: no this") << "StrictSelf()";
    // The C++ \n puts a raw line break inside the JS string literal, which is a syntax error, and
    // both paths must fail alike.
    QTest::newRow("line end in the argument") << "Echo(\"a\nb\")";
    QTest::newRow("throws a string") << "ThrowsText()";
    // throw null carries no message, and both paths must still produce the same error text.
    QTest::newRow("throws null") << "ThrowsNull()";
    QTest::newRow("throws an error") << "ThrowsError();";
    // An Error returned, not thrown: the evaluation succeeds and its text is the object's string
    // form.
    QTest::newRow("returns an error") << "ReturnsError()";
    // The ReferenceError comes from inside the function body, not from the call itself.
    QTest::newRow("fails inside") << "FailsInside()";
    QTest::newRow("no such function") << "NoSuchFunction();";
    // NotAFunction is the number 5, so calling it raises a TypeError.
    QTest::newRow("not a function") << "NotAFunction()";
}

void TestScriptHost::directCallsAnswerAsTheEngineDoes()
{
    QFETCH(QString, call);
    ScriptHost host;
    const ScriptResult loaded = host.evaluate(
        "function Text() { return 'E001'; }\n"
        "function Number() { return 0x7000; }\n"
        "function Nothing() {}\n"
        "function Echo(a) { return a + '/' + arguments.length; }\n"
        "function Self() { return this === globalThis ? 'global' : String(this); }\n"
        "function StrictSelf() { 'use strict'; return String(this); }\n"
        "function ThrowsNull() { throw null; }\n"
        "function ReadsHexinput() { return hexinput; }\n"
        "function ThrowsText() { throw 'not a number: x'; }\n"
        "function ThrowsError() { throw new Error('out of range'); }\n"
        "function ReturnsError() { return new TypeError('made, not thrown'); }\n"
        "function FailsInside() { return undefinedName + 1; }\n"
        "var NotAFunction = 5;\n",
        QStringLiteral("script.js"));
    QVERIFY2(loaded.ok, qPrintable(loaded.error));
    // Set after loading so that ReadsHexinput returns 0A0B on both paths.
    host.setGlobal("hexinput", "0A0B");
    const ScriptResult direct = host.evaluate(call);
    // The comma expression evaluates 0, discards it and yields the call's value.
    const ScriptResult evaluated = host.evaluate(QStringLiteral("0, ") + call);
    QCOMPARE(direct.ok, evaluated.ok);
    QCOMPARE(direct.text, evaluated.text);
    QCOMPARE(direct.error, evaluated.error);
    QCOMPARE(direct.integer, evaluated.integer);
    // The host goes on normally after either.
    QCOMPARE(host.evaluate("Text()").text, QStringLiteral("E001"));
}

void TestScriptHost::directReadsAndAssignmentsAnswerAsTheEngineDoes_data()
{
    // A text that only reads a global, or only gives globals plain values
    // (as a list text "Length=5;Mask='0123';" does), is done without the
    // engine's parse; behind "0, " the engine does it. Both hosts must
    // answer alike and be left with the same globals.
    QTest::addColumn<QString>("text");
    QTest::newRow("read a text") << "Mask";
    QTest::newRow("read, spaces and semicolon") << " Mask ; ";
    QTest::newRow("read a number") << "Length";
    QTest::newRow("read a function") << "Named";
    // Trap is a getter that throws, so even a plain read must surface the engine's error.
    QTest::newRow("read a getter that throws") << "Trap";
    // Reading a name no global has is a ReferenceError, not empty text.
    QTest::newRow("read a name no global has") << "NoSuchName";
    // A top-level const is not a property of the global object, so a lookup among properties alone
    // would miss it.
    QTest::newRow("read the script's const") << "Limit";
    QTest::newRow("assign known globals") << "Length=5;Mask='0123456789';";
    // The CR LF line ends separate the statements without semicolons; the double-quoted value
    // holds a single quote.
    QTest::newRow("assign on lines, no semicolons") << "Length = 12\r\n Mask = \"A'B\"";
    // Two assignments on one line with no separator are a syntax error, and the direct path must
    // reject them too.
    QTest::newRow("two on a line, no semicolon") << "Length = 12 Mask = 'x'";
    QTest::newRow("assign zero") << "Length=0";
    // The digits 010 must be read as the engine reads them, not assumed decimal.
    QTest::newRow("assign a leading zero") << "Length=010";
    // 12345678901 lies beyond the 32-bit range, and the integer fields must still agree.
    QTest::newRow("assign a long number") << "Length=12345678901";
    QTest::newRow("assign a decimal") << "Length=1.5";
    QTest::newRow("assign an escape") << "Mask='a\\'b'";
    // The right side is a name, so Mask takes the current value of Length, 7.
    QTest::newRow("assign a name") << "Mask=Length";
    QTest::newRow("assign an expression") << "Length=5+1";
    // Fresh is created on both hosts; typeof Fresh in the final check shows whether it exists.
    QTest::newRow("assign a new global") << "Length=5;Fresh='x'";
    // Guarded's setter throws, so Length=1 before it is kept and Mask='m' after it never runs, on
    // both paths.
    QTest::newRow("assign to a setter that throws") << "Length=1;Guarded=2;Mask='m'";
    // Fixed is not writable; in sloppy code the assignment fails silently, so the evaluation
    // succeeds and Fixed stays 1.
    QTest::newRow("assign to a read-only global") << "Fixed=2";
    // Assigning a const throws a TypeError even in sloppy code.
    QTest::newRow("assign to the script's const") << "Limit=4";
    // == only compares; Length is 7, so the text is false and nothing changes.
    QTest::newRow("compare") << "Length==5";
}

void TestScriptHost::directReadsAndAssignmentsAnswerAsTheEngineDoes()
{
    QFETCH(QString, text);
    const QString script = "var Length = 7; var Mask = '01';\n"
                           "function Named() { return 1; }\n"
                           "Object.defineProperty(this, 'Trap', {get: function() { throw new Error('no'); }});\n"
                           "Object.defineProperty(this, 'Guarded', {set: function(v) { throw new RangeError('kept'); }});\n"
                           "Object.defineProperty(this, 'Fixed', {value: 1, writable: false});\n"
                           "const Limit = 3;\n";
    // Two separate hosts loaded with the same script, so each path starts from the same globals
    // and their globals can be compared afterwards.
    ScriptHost direct, engine;
    for (ScriptHost *host : {&direct, &engine})
        QVERIFY(host->evaluate(script, QStringLiteral("script.js")).ok);
    const ScriptResult a = direct.evaluate(text);
    const ScriptResult b = engine.evaluate(QStringLiteral("0, ") + text);
    QCOMPARE(a.ok, b.ok);
    QCOMPARE(a.text, b.text);
    QCOMPARE(a.error, b.error);
    QCOMPARE(a.integer, b.integer);
    // typeof Fresh is used instead of Fresh, since reading an absent global would throw.
    const QString globals = "[typeof Length, Length, Mask, Fixed, Limit, typeof Fresh].join('|')";
    QCOMPARE(direct.evaluate(globals).text, engine.evaluate(globals).text);
}

void TestScriptHost::sharedEngineTakesTurnsAcrossThreads()
{
    // Hosts in many threads evaluate in one engine. A global set for the
    // evaluation that follows it is the one that evaluation sees, whatever
    // the other threads set meanwhile, and values made and let go in the
    // threads do not upset the engine (the engine's own thread runs its
    // event loop meanwhile, as a station's does).
    ScriptHost station;
    QVERIFY(station.evaluate("function Echo() { return hexinput; } var calls = 0;").ok);
    // 8 threads of 400 rounds each, so calls must end at exactly 3200 if no increment was lost.
    constexpr int threads = 8, rounds = 400;
    QVector<int> wrong(threads, 0);
    std::vector<std::unique_ptr<QThread>> running;
    for (int t = 0; t < threads; ++t) {
        running.emplace_back(QThread::create([&station, &wrong, t] {
            ScriptHost unit;
            // unit evaluates in station's engine, so Echo and calls defined there are visible to
            // it.
            unit.shareEngine(station);
            for (int i = 0; i < rounds; ++i) {
                const QString mine = QStringLiteral("%1-%2").arg(t).arg(i);
                // Held across setGlobal and both evaluations, so the test expects no other
                // thread's hexinput to show up between them.
                ScriptHost::Turn turn(unit);
                unit.setGlobal("hexinput", mine);
                // calls++ is discarded by the comma-free sequence; the completion is hexinput, so
                // the text must still equal mine.
                if (unit.evaluate("Echo()").text != mine || unit.evaluate("calls++; hexinput").text != mine)
                    ++wrong[t];
            }
        }));
        running.back()->start();
    }
    // QTRY processes events in this thread, the engine's own, while waiting up to 30 s.
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(running.cbegin(), running.cend(), [](const auto &t) { return t->isFinished(); }),
                             30000);
    QCOMPARE(wrong, QVector<int>(threads, 0));
    // 8 × 400 increments must all have reached the one shared global.
    QCOMPARE(station.evaluate("calls").text, QString::number(threads * rounds));
}

void TestScriptHost::endlessLoopIsInterrupted_data()
{
    QTest::addColumn<QString>("program");
    QTest::newRow("evaluated") << "while (true) {}";
    QTest::newRow("called directly") << "Loop();";
    // The returned object's valueOf and toString both loop, so the loop runs while the value is
    // turned into text, after the call has returned.
    QTest::newRow("in the value's valueOf") << "EndlessValue()";
}

void TestScriptHost::endlessLoopIsInterrupted()
{
    QFETCH(QString, program);
    ScriptHost host;
    QVERIFY(host.evaluate("function Loop() { while (true) {} }"
                          "function EndlessValue() { return { valueOf: Loop, toString: Loop }; }")
                .ok);
    // A 100 ms limit, and the error message must state that number.
    host.setTimeLimitMs(100);
    const ScriptResult r = host.evaluate(program);
    QVERIFY(!r.ok);
    QVERIFY2(r.error.contains(QStringLiteral("100 毫秒")), qPrintable(r.error));
    // The engine runs normally again afterwards.
    const ScriptResult next = host.evaluate("'alive'");
    QVERIFY2(next.ok, qPrintable(next.error));
    QCOMPARE(next.text, QStringLiteral("alive"));
}

void TestScriptHost::hostsInManyThreadsAreEachStoppedAtTheirOwnLimit()
{
    // Hosts in many threads share one watchdog. A long evaluation under the
    // usual limit runs while endless loops under a short limit begin in
    // other threads: each loop is stopped at its own limit (not when the
    // long one's would end), and the long one is not stopped.
    struct Outcome
    {
        bool ok = false;
        QString text, error;
        qint64 ms = 0;
    };
    // Builds a thread, without starting it, that evaluates program in its own host under its own
    // limit and stores the outcome and elapsed milliseconds in out.
    auto evaluateIn = [](Outcome *out, const QString &program, int limitMs) {
        return QThread::create([out, program, limitMs] {
            ScriptHost host;
            host.setTimeLimitMs(limitMs);
            QElapsedTimer clock;
            clock.start();
            const ScriptResult r = host.evaluate(program);
            *out = {r.ok, r.text, r.error, clock.elapsed()};
        });
    };
    Outcome slow;
    std::unique_ptr<QThread> slowThread(
        evaluateIn(&slow, "var t = Date.now(); while (Date.now() - t < 600) {} 'done'", ScriptHost::DefaultTimeLimitMs));
    slowThread->start();
    // Lets the long evaluation begin first, so its deadline is already being timed when the loops
    // start.
    QThread::msleep(100);
    QVector<Outcome> loops(3);
    std::vector<std::unique_ptr<QThread>> loopThreads;
    for (Outcome &loop : loops) {
        loopThreads.emplace_back(evaluateIn(&loop, "while (true) {}", 100));
        loopThreads.back()->start();
    }
    for (auto &thread : loopThreads)
        QVERIFY(thread->wait(10000));
    QVERIFY(slowThread->wait(10000));
    QVERIFY2(slow.ok, qPrintable(slow.error));
    QCOMPARE(slow.text, QStringLiteral("done"));
    for (const Outcome &loop : std::as_const(loops)) {
        QVERIFY(!loop.ok);
        QVERIFY2(loop.error.contains(QStringLiteral("100 毫秒")), qPrintable(loop.error));
        // Each loop must end well before the default limit would, so it was stopped at its own 100
        // ms and not at the slow one's deadline.
        QVERIFY2(loop.ms < ScriptHost::DefaultTimeLimitMs - 500, qPrintable(QString::number(loop.ms)));
    }
}

void TestScriptHost::scriptFileIsGbkAndLoadErrorsAreIgnored()
{
    QTemporaryDir dir;
    QFile file(dir.filePath("script.js"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // GBK text; the error in the last line must not undo what came before.
    file.write("function Name() { return '\xb2\xce\xca\xfd'; }\nthis is not javascript\n");
    file.close();
    ScriptHost host;
    QString error;
    // Loading still succeeds when the text fails; only an unreadable file is reported as an error.
    QVERIFY(host.loadScriptFile(file.fileName(), &error));
    // A syntax error anywhere rejects the whole text: nothing is defined.
    QVERIFY(!host.evaluate("Name()").ok);

    // Rewritten with a runtime error instead: the statement before the failing call has run, so
    // Name stays defined.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("function Name() { return '\xb2\xce\xca\xfd'; }\nUndefinedCall();\n");
    file.close();
    QVERIFY(host.loadScriptFile(file.fileName(), &error));
    // The expected text shows that the file's bytes were converted from GBK on load.
    QCOMPARE(host.evaluate("Name()").text, QStringLiteral("参数"));
}

void TestScriptHost::missingScriptFileIsReported()
{
    ScriptHost host;
    QString error;
    QVERIFY(!host.loadScriptFile("/nonexistent/script.js", &error));
    // Only the file name is required in the message, not its exact wording.
    QVERIFY(error.contains("script.js"));
}

void TestScriptHost::getCmdAsksTheScript()
{
    ScriptHost host;
    QVERIFY(host.evaluate("function GetCmd(n) { return n == 'CMD_GETPARAM' ? '7000' : ''; }").ok);
    // GetCmd passes the command name to the script's GetCmd and returns its answer as text.
    QCOMPARE(host.getCmd("CMD_GETPARAM").text, QStringLiteral("7000"));
    // An empty string returned by the script gives empty text.
    QCOMPARE(host.getCmd("CMD_RESET").text, QString());
}

QTEST_GUILESS_MAIN(TestScriptHost)
#include "tst_scripthost.moc"
