#pragma once

#include "protocol/ResultTexts.h"
#include "protocol/TrafficLine.h"

#include <QObject>
#include <QString>

#include <functional>

class OperationRunner;

// Everything the device operations tell the user leaves through here: the
// log, the result panel, the dialogues, messages and questions. Front ends
// bind the signals to widgets, print them or record them.
class Reporter : public QObject
{
    Q_OBJECT
public:
    explicit Reporter(OperationRunner &operations, QObject *parent = nullptr);

    // A line of the log, of the kind it is and with the bytes it is about.
    void log(TrafficKind kind, const QString &line, const QByteArray &bytes = {});
    void log(const QString &line) { log(TrafficKind::Note, line); }
    void tellUser(const QString &text) { emit inform(text); }
    void controlDialogue(const QString &line) { emit controlDialogueLine(line); }
    // A line of the transparent-test dialogue.
    void dialogue(TrafficKind kind, const QString &line, const QByteArray &bytes = {});
    void dialogue(const QString &line) { dialogue(TrafficKind::Note, line); }
    void commandWindow(const QString &line) { emit commandOutput(line); }
    // The reply trace of a reply wait: the log and the command window.
    void traceReply(const QByteArray &reply);

    // The result panel: what the last device operation said.
    void showResult(const ResultKey &key);
    void showResult(Operation operation, int status) { showResult({operation, status}); }
    // Shows the result and logs it, as most operations report.
    void reportResult(Operation operation, int status);
    // A panel that shows nothing yet has no key.
    bool hasResult() const { return m_hasResult; }
    ResultKey result() const { return m_result; }
    QString resultPanelText() const { return m_hasResult ? resulttexts::text(m_result) : QString(); }
    // Puts back what the panel showed before an operation that came to
    // nothing.
    void restoreResult(bool had, const ResultKey &key);
    // The panel speaks of no operation.
    void clearResult() { restoreResult(false, {}); }
    // Operations that "append the panel's text to the log" read it back.
    void logResultPanel() { log(TrafficKind::Result, resultPanelText()); }

    // An OK/Cancel question; front ends without a user answer OK.
    std::function<bool(const QString &caption, const QString &text)> ask =
        [](const QString &, const QString &) { return true; };
    // Asks through `ask`. A question waits for the user with the event loop
    // running, so an operation that asks yields meanwhile.
    bool confirm(const QString &caption, const QString &text);
    // A question with a choice of answers (the buttons' texts) and Cancel:
    // the index chosen, or -1 for Cancel. Front ends without a user take
    // the first answer.
    std::function<int(const QString &caption, const QString &text, const QStringList &answers)> choose =
        [](const QString &, const QString &, const QStringList &) { return 0; };
    // Asks through `choose`, yielding as confirm() does.
    int choice(const QString &caption, const QString &text, const QStringList &answers);

    // A script expression failed and the action in progress ends: the
    // engine's message goes to the user, and the failure is counted so a
    // front end can tell a script fault from a device fault.
    void reportScriptError(const QString &error);
    int scriptFailures() const { return m_scriptFailures; }

    // The text logged when a second operation is refused.
    static QString busyText();
    // "数据通道未打开，请先打开串口或建立TCP链接"
    static QString noChannelText();

signals:
    // Each line of the log twice: its text (what files and printers keep),
    // and the whole line for the views.
    void logLine(const QString &line);
    void logged(const TrafficLine &line);
    // The result panel's new text and its key.
    void resultText(const QString &text, const ResultKey &key);
    // The reply trace of every reply wait, also shown in the command window.
    void replyTraced(const QString &line);
    // A line for the control-mode console's dialogue.
    void controlDialogueLine(const QString &line);
    // A line of the command window's output.
    void commandOutput(const QString &line);
    // A line for the transparent-test dialogue, as text and whole.
    void dialogueLine(const QString &line);
    void dialogueLogged(const TrafficLine &line);
    // A message for the user (a message box in the window).
    void inform(const QString &text);

private:
    OperationRunner &m_operations;
    ResultKey m_result;
    bool m_hasResult = false;
    int m_scriptFailures = 0;
};
