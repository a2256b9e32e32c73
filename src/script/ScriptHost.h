#pragma once

#include <QJSEngine>
#include <QString>
#include <QStringList>

#include <chrono>

struct ScriptResult
{
    bool ok = true;
    QString text;  // the completion value as text; empty for undefined
    QString error; // the engine's message when !ok
    QJSValue value;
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
// An engine belongs to the thread that made it; hosts in many threads (a
// provisioning station's devices) share one watchdog thread.
class ScriptHost
{
public:
    static constexpr int DefaultTimeLimitMs = 3000;

    ScriptHost();
    ~ScriptHost();
    ScriptHost(const ScriptHost &) = delete;
    ScriptHost &operator=(const ScriptHost &) = delete;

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

private:
    friend class ScriptWatchdog;
    QJSEngine m_engine;
    // Held for the engine's life: a handle taken afresh for every global
    // set maps and unmaps a page of the engine's handle store each time.
    QJSValue m_global = m_engine.globalObject();
    int m_timeLimitMs = DefaultTimeLimitMs;

    // Guarded by the watchdog's lock.
    bool m_armed = false;
    bool m_fired = false;
    std::chrono::steady_clock::time_point m_deadline;
};
