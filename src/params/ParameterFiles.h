#pragma once

#include "params/ParameterFile.h"
#include "params/ParameterRow.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVector>

class ParameterLists;
class ParameterTable;
class ScriptHost;
struct RunState;

// What loading a configuration tells the window to show.
struct LoadOutcome
{
    bool ok = false;
    QString error;           // the file could not be read or parsed
    // It is no parameter file (a JSON file of another program): nothing
    // was changed, the list shown stays.
    bool refused = false;
    QString title;
    QString baudText;        // empty: leave the box as it is
    QString formatText;
    QString tcpIp;           // applied only when applyTcp is set
    bool applyTcp = false;
    QString extensionError;  // the interface file failed (shown to the user)
    // Loading stopped before the end of a list: which file, which entry, why.
    QString stoppedAt;
    bool complete() const { return ok && extensionError.isEmpty() && stoppedAt.isEmpty(); }
};

// A configuration as loading it left a session: the document, both lists'
// rows and number lists, the channels and the command buttons.
struct LoadedConfiguration
{
    LoadOutcome outcome;
    ParameterFile file;
    QString path;
    QVector<ParameterRow> mainRows, interfaceRows;
    QByteArray mainNumbers, interfaceNumbers;
    int mainChannel = 1;
    int activeChannel = 1;
    bool interfaceListShown = false;
    QVector<ButtonEntry> buttons;
};

// Loading, saving and remembering device configurations, and the rows,
// number lists and command buttons built from them.
class ParameterFiles : public QObject
{
    Q_OBJECT
public:
    // A read asks for every number of a list in one frame whose reply holds
    // at least four bytes per number under a 16-bit length: a list with more
    // numbers than this is refused.
    static constexpr int MaxReadNumbers = 16000;

    ParameterFiles(ParameterLists &lists, ScriptHost &script, RunState &state);

    // Why `file` is no parameter file ("X 不是参数文件：没有参数表（Params）"),
    // or empty when it is one.
    // What load() would refuse `path` for, without changing anything; empty
    // for a parameter file or one that cannot be read.
    static QString refusal(const QString &path);
    static QString notAParameterFile(const ParameterFile &file);
    // Rebuilds both parameter lists and the command list from the file.
    // Rows whose expressions fail end the loading there: the rows before
    // them stay, the command list stays empty. A file that cannot be read or
    // parsed leaves nothing loaded: both lists and the command list empty,
    // no document (so nothing can be saved or written back into the new
    // path from the old one). A file that is no parameter file (no list of
    // parameters) is refused and changes nothing.
    LoadOutcome load(const QString &path);
    bool loadExtension(const QString &path, QString *error);

    // What the last load() built, for other sessions to start from: a
    // provisioning station's units all take the configuration its plan was
    // checked with (read, parsed and its rows built, each row's OnGet
    // evaluated, once) rather than each loading the files again.
    LoadedConfiguration loaded(const LoadOutcome &outcome) const;
    // Takes `loaded` as load() would have left it; the same outcome.
    LoadOutcome load(const LoadedConfiguration &loaded);
    // Another parameter file's main rows, with their value texts, into
    // `table` (to compare it with the loaded one); the loaded file and the
    // lists stay as they are. False with the reason.
    bool loadRowsOf(const QString &path, ParameterTable &table, QString *error);
    // Writes the loaded document with the main list's current hex values.
    bool save(const QString &path, QString *error);
    // Stores the serial settings just opened in the loaded file.
    void writeBackPortSettings(const QString &port, const QString &baud, const QString &format);

    bool hasDocument() const { return !m_path.isEmpty(); }
    // The file loaded last (the hidden "filename" box of the window).
    QString path() const { return m_path; }
    ParameterFile &document() { return m_file; }

    // The parameter numbers of each list, two bytes each, for reading.
    QByteArray mainNumberList;
    QByteArray extensionNumberList;

    // "lastfile.log" in the working directory: the last file loaded
    // through the menu.
    static QString lastFileLogPath();
    static bool rememberLastFile(const QString &path, QString *error = nullptr);
    static QString lastFile();
    // The main parameter files in `folder` (names, sorted): GBK JSON with a
    // "Params" list, and not the interface file another one names.
    static QStringList parameterFilesIn(const QString &folder);

    // The document as saved: indented JSON, one member per line, members
    // in file order, non-ASCII text as it is, CR LF line ends.
    static QString documentText(const ParameterFile::Json &doc);

signals:
    // The command window's rows, replaced by every load.
    void buttonsLoaded(const QVector<ButtonEntry> &buttons);

private:
    bool addParameterRow(ParameterTable &table, QByteArray &numbers, const ParameterEntry &entry, QString *error);
    // Adds every entry of "Params"; false when it is missing or not a list,
    // or an entry's expressions fail (the rows before it stay; `stoppedAt`
    // says where and why), or the list is too long to read.
    bool addParameterRows(const ParameterFile &file, ParameterTable &table, QByteArray &numbers, QString *stoppedAt);
    void unload();
    static QVector<ParameterEntry> entriesOf(const ParameterFile::Json &params);

    ParameterLists &m_lists;
    ScriptHost &m_script;
    RunState &m_state;
    ParameterFile m_file;
    QString m_path;
    QString m_extensionStoppedAt;
    QVector<ButtonEntry> m_buttons; // as last told by buttonsLoaded
};
