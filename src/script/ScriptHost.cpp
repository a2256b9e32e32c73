#include "script/ScriptHost.h"

#include "link/GbkText.h"

#include <QJSEngine>
#include <QJSManagedValue>
#include <QVector>

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

QString findDeviceScript(const QString &configPath, QStringList *lookedAt)
{
    const QString name = QStringLiteral("script.js");
    QStringList candidates{name};
    if (!configPath.isEmpty())
        candidates << QDir::cleanPath(QFileInfo(configPath).dir().filePath(name));
    QStringList tried;
    for (const QString &candidate : std::as_const(candidates)) {
        const QFileInfo file(candidate);
        const QString absolute = QDir::cleanPath(file.absoluteFilePath());
        // A parameter file in the working folder names the same place twice.
        if (tried.contains(absolute))
            continue;
        tried << absolute;
        // A script.js that exists but cannot be read is still the one meant:
        // loading it says why, rather than another one being taken.
        if (file.exists() && !file.isDir()) {
            if (lookedAt)
                *lookedAt = tried;
            return candidate;
        }
    }
    if (lookedAt)
        *lookedAt = tried;
    return {};
}

struct ScriptHost::Engine
{
    Engine();
    ~Engine();

    QJSEngine js;
    // Held for the engine's life: a handle taken afresh for every global
    // set maps and unmaps a page of the engine's handle store each time.
    QJSManagedValue global{js.globalObject(), &js};
    // One call at a time, whichever host and thread it comes from.
    std::recursive_mutex mutex;

    // Guarded by the watchdog's lock.
    bool armed = false;
    bool fired = false;
    std::chrono::steady_clock::time_point deadline;
};

// One thread watches every engine in the process. It sleeps until the
// earliest deadline of an evaluation that runs: an evaluation that ends
// within its time limit neither wakes it nor waits for it, so a station
// with many devices pays no thread and no wake-up per evaluation.
class ScriptWatchdog
{
public:
    using Engine = ScriptHost::Engine;

    // Never destroyed: a thread still evaluating while the process exits
    // must find it there.
    static ScriptWatchdog &instance()
    {
        static ScriptWatchdog *watchdog = new ScriptWatchdog;
        return *watchdog;
    }

    void enrol(Engine *engine)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_engines.push_back(engine);
    }

    void leave(Engine *engine)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_engines.erase(std::remove(m_engines.begin(), m_engines.end(), engine), m_engines.end());
    }

    void arm(Engine *engine, std::chrono::steady_clock::time_point deadline)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        engine->armed = true;
        engine->fired = false;
        engine->deadline = deadline;
        // Asleep, or asleep until later than this deadline.
        if (deadline < m_wakeAt) {
            m_wakeAt = deadline;
            m_wake.notify_one();
        }
    }

    // True when the evaluation ran out of time.
    bool disarm(Engine *engine)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        engine->armed = false;
        return engine->fired;
    }

private:
    ScriptWatchdog() : m_thread([this] { watch(); }) {}

    void watch()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            const auto now = std::chrono::steady_clock::now();
            auto next = std::chrono::steady_clock::time_point::max();
            for (Engine *engine : m_engines) {
                if (!engine->armed || engine->fired)
                    continue;
                if (engine->deadline <= now) {
                    engine->fired = true;
                    engine->js.setInterrupted(true);
                } else {
                    next = std::min(next, engine->deadline);
                }
            }
            m_wakeAt = next;
            if (next == std::chrono::steady_clock::time_point::max())
                m_wake.wait(lock);
            else
                m_wake.wait_until(lock, next);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<Engine *> m_engines;
    std::chrono::steady_clock::time_point m_wakeAt = std::chrono::steady_clock::time_point::max();
    std::thread m_thread;
};

ScriptHost::Engine::Engine()
{
    js.installExtensions(QJSEngine::ConsoleExtension);
    ScriptWatchdog::instance().enrol(this);
}

ScriptHost::Engine::~Engine()
{
    ScriptWatchdog::instance().leave(this);
}

ScriptHost::ScriptHost() = default;

ScriptHost::~ScriptHost() = default;

ScriptHost::Engine &ScriptHost::engine()
{
    if (!m_engine)
        m_engine = std::make_shared<Engine>();
    return *m_engine;
}

void ScriptHost::shareEngine(ScriptHost &other)
{
    other.engine();
    m_engine = other.m_engine;
}

ScriptHost::Turn::Turn(ScriptHost &host) : m_mutex(host.engine().mutex)
{
    m_mutex.lock();
}

ScriptHost::Turn::~Turn()
{
    m_mutex.unlock();
}

bool ScriptHost::loadScriptFile(const QString &path, QString *error, QString *evaluationError)
{
    QString text;
    if (!gbk::readTextFile(path, &text, error))
        return false;
    // Named after the file, so that an error inside one of its functions
    // later says where it is.
    const ScriptResult r = evaluate(text, QFileInfo(path).fileName());
    if (!r.ok && evaluationError)
        *evaluationError = r.error.startsWith(QFileInfo(path).fileName()) ? r.error : path + QStringLiteral("：") + r.error;
    return true;
}

namespace {

// The texts a device's files evaluate most, read without the engine's
// parse and compile (which cost some ten times what they do):
// - a call of a function with no argument or one plain string, as
//   PrevCmd(); GetCmd("CMD_GETPARAM"); and most OnGet and OnSet texts:
//   "NAME ( )" or "NAME ( "TEXT" )";
// - a global read, as "Mask";
// - plain values given to globals, as ONLIST's "Length=5;Mask='0123';":
//   "NAME = VALUE" one or more times, VALUE a string in single or double
//   quotes or a decimal integer, each ended by a semicolon or a line end.
// A semicolon may end the text; anything else is left to the engine.
struct SimpleText
{
    enum Kind { None, Call, Read, Assignments } kind = None;
    QString function;  // Call and Read: the name
    QString argument;  // Call
    bool hasArgument = false;
    struct Given
    {
        QString name;
        QString text;        // a string
        int number = 0;      // or a number
        bool isNumber = false;
        QJSValue value() const { return isNumber ? QJSValue(number) : QJSValue(text); }
    };
    QVector<Given> assignments;

    bool read(const QString &text)
    {
        i = 0;
        n = text.size();
        t = &text;
        skipSpace();
        if (!name(&function))
            return false;
        skipSpace();
        if (i < n && text[i] == u'(') {
            ++i;
            skipSpace();
            hasArgument = i < n && (text[i] == u'"');
            if (hasArgument && !quoted(&argument))
                return false;
            skipSpace();
            if (i >= n || text[i] != u')')
                return false;
            ++i;
            kind = Call;
            return atEnd();
        }
        if (i < n && text[i] == u'=' && !(i + 1 < n && text[i + 1] == u'=')) {
            QString target = function;
            function.clear();
            for (;;) {
                ++i; // the '='
                skipSpace();
                Given given;
                given.name = target;
                if (!literal(&given))
                    return false;
                assignments.append(given);
                // The next one after a semicolon or a line end only.
                const qsizetype valueEnd = i;
                skipSpace();
                const bool lineEnded = t->mid(valueEnd, i - valueEnd).contains(u'\n')
                                       || t->mid(valueEnd, i - valueEnd).contains(u'\r');
                const bool semicolon = i < n && text[i] == u';';
                if (semicolon)
                    ++i;
                skipSpace();
                if (i == n)
                    break;
                if (!semicolon && !lineEnded)
                    return false;
                if (!name(&target))
                    return false;
                skipSpace();
                if (i >= n || text[i] != u'=' || (i + 1 < n && text[i + 1] == u'='))
                    return false;
            }
            kind = Assignments;
            return true;
        }
        kind = Read;
        return atEnd();
    }

private:
    qsizetype i = 0, n = 0;
    const QString *t = nullptr;

    // Only what is white space to JavaScript too.
    void skipSpace()
    {
        while (i < n && ((*t)[i] == u' ' || (*t)[i] == u'\t' || (*t)[i] == u'\n' || (*t)[i] == u'\r'))
            ++i;
    }
    static bool identifierChar(QChar c, bool first)
    {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c == u'$'
               || (!first && c >= u'0' && c <= u'9');
    }
    bool name(QString *out)
    {
        const qsizetype start = i;
        while (i < n && identifierChar((*t)[i], i == start))
            ++i;
        *out = t->mid(start, i - start);
        return i > start;
    }
    // A string without escapes or the line ends the engine refuses in one.
    bool quoted(QString *out)
    {
        const QChar quote = (*t)[i];
        const qsizetype close = t->indexOf(quote, i + 1);
        if (close < 0)
            return false;
        *out = t->mid(i + 1, close - i - 1);
        for (const QChar c : std::as_const(*out))
            if (c == u'\\' || c == u'\n' || c == u'\r' || c == u'\u2028' || c == u'\u2029')
                return false;
        i = close + 1;
        return true;
    }
    // A quoted string, or 0 or a decimal integer of at most nine digits
    // without a leading zero (which the engine may read as octal).
    bool literal(Given *given)
    {
        if (i < n && ((*t)[i] == u'\'' || (*t)[i] == u'"'))
            return quoted(&given->text);
        const qsizetype start = i;
        while (i < n && (*t)[i] >= u'0' && (*t)[i] <= u'9')
            ++i;
        const qsizetype digits = i - start;
        if (digits == 0 || digits > 9 || (digits > 1 && (*t)[start] == u'0'))
            return false;
        if (i < n && (identifierChar((*t)[i], false) || (*t)[i] == u'.'))
            return false;
        given->isNumber = true;
        given->number = t->mid(start, digits).toInt();
        return true;
    }
    bool atEnd()
    {
        skipSpace();
        if (i < n && (*t)[i] == u';')
            ++i;
        skipSpace();
        return i == n;
    }
};

} // namespace

ScriptResult ScriptHost::evaluate(const QString &text, const QString &fileName)
{
    Engine &e = engine();
    // Read before the turn: other hosts' calls need not wait for it.
    SimpleText simple;
    const bool read = fileName.isEmpty() && simple.read(text);
    // Everything that touches the engine's values, their release included,
    // happens within the turn. Values are held as managed values: a plain
    // QJSValue let go in a thread other than the engine's is released later
    // by the engine's thread, outside any turn.
    std::lock_guard<std::recursive_mutex> turn(e.mutex);
    auto managed = [&e](QJSValue &&v) { return QJSManagedValue(std::move(v), &e.js); };
    // A managed value's conversion that throws leaves the error in the
    // engine, where it would fail the next call, whoever makes it.
    auto dropPendingError = [&] {
        if (e.js.hasError())
            managed(e.js.catchError());
    };
    dropPendingError();
    ScriptWatchdog &watchdog = ScriptWatchdog::instance();
    watchdog.arm(&e, std::chrono::steady_clock::now() + std::chrono::milliseconds(m_timeLimitMs));
    QJSManagedValue value;
    bool thrown = false;
    QJSManagedValue function;
    // Globals that exist already: one made by the assignment (or a name no
    // global has) is left to the engine, which knows the script's own
    // declarations.
    auto allKnown = [&] {
        return std::all_of(simple.assignments.cbegin(), simple.assignments.cend(),
                           [&](const auto &a) { return e.global.hasOwnProperty(a.name); });
    };
    if (read && simple.kind == SimpleText::Call
        && (function = managed(e.global.property(simple.function))).isFunction()) {
        // With no `this`, as a call in the text would have it.
        value = managed(function.callWithInstance(
            QJSValue(), simple.hasArgument ? QJSValueList{simple.argument} : QJSValueList{}));
        // A call leaves what it threw, a thrown string too, in the engine.
        thrown = e.js.hasError();
        if (thrown)
            value = managed(e.js.catchError());
    } else if (read && simple.kind == SimpleText::Read && e.global.hasOwnProperty(simple.function)) {
        value = managed(e.global.property(simple.function));
        thrown = e.js.hasError(); // a getter that threw
        if (thrown)
            value = managed(e.js.catchError());
    } else if (read && simple.kind == SimpleText::Assignments && allKnown()) {
        // The value of the text is the last one given, as the engine's.
        for (const SimpleText::Given &given : std::as_const(simple.assignments)) {
            e.global.setProperty(given.name, given.value());
            if ((thrown = e.js.hasError())) { // a setter that threw
                value = managed(e.js.catchError());
                break;
            }
            value = managed(given.value());
        }
    } else {
        QStringList stack;
        value = managed(e.js.evaluate(text, fileName, 1, &stack));
        // A thrown string is no Error object: the stack trace is the
        // reliable sign of any exception.
        thrown = !stack.isEmpty();
    }

    // The value is read while the watchdog still watches: reading it may
    // run the script's own toString or valueOf.
    ScriptResult result;
    if (value.isError() || thrown) {
        result.ok = false;
        result.error = value.toString();
        // Where it went wrong, when that was in a named file (script.js).
        const QString file = managed(value.property(QStringLiteral("fileName"))).toString();
        const int line = managed(value.property(QStringLiteral("lineNumber"))).toInteger();
        if (value.isError() && !file.isEmpty() && line > 0)
            result.error = QStringLiteral("%1 第%2行：%3").arg(QUrl(file).fileName()).arg(line).arg(result.error);
    } else {
        if (!value.isUndefined() && !value.isNull())
            result.text = value.toString();
        result.integer = value.toInteger();
    }
    dropPendingError();
    if (watchdog.disarm(&e)) {
        e.js.setInterrupted(false);
        dropPendingError();
        result = {};
        result.ok = false;
        result.error = QStringLiteral("脚本运行超过 %1 毫秒，已中断").arg(m_timeLimitMs);
    }
    return result;
}

void ScriptHost::setGlobal(const QString &name, const QString &value)
{
    Engine &e = engine();
    std::lock_guard<std::recursive_mutex> turn(e.mutex);
    e.global.setProperty(name, QJSValue(value));
}

ScriptResult ScriptHost::getCmd(const QString &name)
{
    return evaluate(QStringLiteral("GetCmd(\"%1\");").arg(name));
}
