#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

struct ScriptResult
{
    bool ok = true;
    QString text;  // the completion value as text; empty for undefined
    QString error; // the engine's message when !ok
    int integer = 0; // the completion value as a 32-bit integer (JavaScript's ToInt32)
};

// The device script a program uses when none is named: script.js in the
// working folder, else script.js beside the parameter file `configPath`
// (empty: no parameter file), so a device folder works from anywhere.
// Returns the first that exists, as a path relative to where it was looked
// for (the working folder's is plain "script.js"); empty when neither does.
// `lookedAt`, when given, receives the absolute paths tried, in order and
// each once, for the message that says the script is missing.
QString findDeviceScript(const QString &configPath, QStringList *lookedAt = nullptr);

// One JavaScript engine with one global scope for the whole run: the
// functions of script.js and the globals the program sets live in it.
// A watchdog interrupts an evaluation that runs longer than the time limit,
// so a script with an endless loop cannot hang the program.
//
// The engine is made at the first call that needs it. Hosts may share one
// engine (a provisioning station's devices, each in a thread of its own,
// share the station's): its calls then take turns, one at a time, and a
// caller that sets a global for the expression it evaluates next holds a
// `Turn` across both, so that no other host's call comes between them.
class ScriptHost
{
public:
    static constexpr int DefaultTimeLimitMs = 3000;

    ScriptHost();
    ~ScriptHost();
    ScriptHost(const ScriptHost &) = delete;
    ScriptHost &operator=(const ScriptHost &) = delete;

    // From now on this host evaluates in `other`'s engine (made now if it
    // was not yet), with the globals and functions already there; its own
    // engine, if it had one, is dropped. Both hosts may then be used from
    // different threads.
    void shareEngine(ScriptHost &other);

    // Holds the engine for this thread while it lives: calls of other hosts
    // sharing it wait until it ends. Calls within it may nest.
    class Turn
    {
    public:
        explicit Turn(ScriptHost &host);
        ~Turn();
        Turn(const Turn &) = delete;
        Turn &operator=(const Turn &) = delete;

    private:
        std::recursive_mutex &m_mutex;
    };

    // Reads the file (GBK) and evaluates it once. Returns false with a
    // message naming the file only when the file cannot be read; errors of
    // the evaluation itself do not stop it, and what was defined before the
    // error stays defined. `evaluationError`, when given, receives such an
    // error with the file and line ("script.js 第12行：SyntaxError: ...").
    bool loadScriptFile(const QString &path, QString *error, QString *evaluationError = nullptr);

    // `fileName` names the text in error messages (a file's text).
    ScriptResult evaluate(const QString &text, const QString &fileName = QString());

    // Sets a global to a text value. Values such as hexinput and ascinput
    // are handed over as data, never spliced into source text, so quotes and
    // backslashes in them reach the script unchanged.
    void setGlobal(const QString &name, const QString &value);

    // Asks the script for a command code: GetCmd("NAME");
    ScriptResult getCmd(const QString &name);

    void setTimeLimitMs(int ms) { m_timeLimitMs = ms; }
    int timeLimitMs() const { return m_timeLimitMs; }

    struct Engine;

private:
    Engine &engine();

    std::shared_ptr<Engine> m_engine;
    int m_timeLimitMs = DefaultTimeLimitMs;
};
