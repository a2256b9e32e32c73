#pragma once

#include <QByteArray>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

class DeviceProtocol;
class ParameterEditor;
class ParameterFiles;
class ParameterLists;
class ParameterTable;
struct ParameterRow;
class Reporter;
class ScriptHost;
struct RunState;

// Reading the device's parameters into the lists and writing edited rows
// back, for the window and the command line alike.
class ParameterIo : public QObject
{
    Q_OBJECT
public:
    ParameterIo(ParameterLists &lists, ParameterFiles &files, ParameterEditor &editor, DeviceProtocol &protocol,
                ScriptHost &script, RunState &state, Reporter &reporter);

    ParameterLists &lists() { return m_lists; }
    ParameterFiles &files() { return m_files; }
    ParameterEditor &editor() { return m_editor; }

    // "读取" on the main tab: channel test, route 0, channel choice, read.
    bool readButton();
    // "读取" on the interface tab.
    bool readInterfaceButton();
    // "自动获取参数": catch a device while it powers up, then read.
    bool automaticFetch();

    // Before an action that would drop the pending edits (`action`: loading
    // another file, another device folder, closing): the user writes them,
    // drops them, or stays. True when the action may go on; edits the device
    // did not take keep it from going on.
    bool settlePendingEdits(const QString &action);
    // Writes the pending rows of both lists, the addressed one first.
    void writeEveryList();
    // Before a read over pending edits of the list addressed: the user keeps
    // them (the device's values are shown beside them), takes the device's
    // values instead, or cancels. True when the read may go out.
    bool settlePendingBeforeRead();

    // Reads the list(s) the device serves now. True when every list read
    // was answered with a valid reply. Rows edited after `editsBefore` (the
    // edit count when the user asked for the read) keep the user's value.
    bool readParameters();
    bool readParameters(quint64 editsBefore);
    // How one read request ended: read, failed on the device's side (the
    // failure has been shown), or abandoned before a reply could decide
    // (busy device, script error).
    enum class ReadOutcome { Read, Failed, Abandoned };
    ReadOutcome readParameterSet(const QByteArray &numbers, quint64 editsBefore = ~quint64(0));
    // The records of a reply's data; unknown numbers are skipped, and so
    // are rows edited since `editCount` (edited while the request was on its
    // way: the user's value stays, pending). False when a record could not
    // be applied (the records before it stay).
    bool applyParameterRecords(const QByteArray &data, quint64 editCount = ~quint64(0));
    bool applyParameterRecord(quint16 number, const QByteArray &value, quint64 editCount = ~quint64(0));
    // Puts the hex `digits` into a row with the text its rules give, as a
    // read does, whatever the row's state: for a value typed in hex or taken
    // from a file. False as applyParameterRecords().
    bool putRowValue(ParameterTable &list, int index, const QString &digits);

    // One parameter to the device: the row `number` of the list the device
    // serves now, its number the command code, its hex value the data; the
    // write is logged and its result shown.
    int writeParameter(const QString &number);

    // The same read as readParameters(), into `copy` (made a copy of the
    // active list's rows, values cleared) instead of the list: the list and
    // its edits stay as they are. False as readParameters(). A row the
    // device reported twice with different values stays without a value.
    bool readDeviceCopy(ParameterTable &copy);
    // The numbers the last read's reply held twice with different values
    // (a list takes the last one, as it comes): no check may take either.
    QStringList contradictedRows() const { return m_contradicted; }
    // Reads the device's values into a side copy and compares the rows
    // `written` (number -> "HEX:..." as written) with them; every row is
    // marked in the list as read back equal or not. A read that failed (no
    // channel, busy device) counts every row as differing.
    struct Verification
    {
        QStringList differing; // numbers
        QStringList notVerifiable; // rows written that no read asks for ("0000")
        QStringList lines;     // one a row that differs: "校验：参数 0034 写入 HEX:012C，读回 HEX:00F0"
        int checked = 0;       // rows compared (each once, however often written)
        bool read = false;     // the read-back was answered
        bool passed() const { return differing.isEmpty(); }
        // "[校验完毕：…]" or "[校验失败：…]"; `shown`: in the window's language.
        QString summary(bool shown = false) const;
    };
    Verification verifyWritten(ParameterTable &list, const QVector<QPair<QString, QString>> &written);

    // "设置": writes the pending rows of the active list in list order. A
    // row leaves PendingChanges when its frame goes out; rows edited during
    // the write stay pending. Returns the number of writes that failed, or
    // -1 when nothing could be written (no channel, device busy).
    int writePendingRows();
    // "批量写参数" from the tab that shows `shown`: every numbered row of it
    // is written; before the main list, "004C" is prepared from "0091" over
    // a serial port.
    int batchWrite(ParameterTable &shown);

    // The bytes prepared for parameter "004C" from the device number.
    static QByteArray registrationBytes(const QString &deviceNumber);

    // Rows the last write or batch write had to leave out because they are
    // written only at access level 2 ("0091").
    QStringList lockedRowsLeftOut() const { return m_lockedLeftOut; }
    // The rows the last write or batch write had acknowledged, with the
    // values they went out with ("HEX:..."), in the order written.
    QVector<QPair<QString, QString>> lastWritten() const { return m_written; }

signals:
    // Reading and writing tell the editors what to show: hide them, show a
    // row being written, clear the text after a rejected value.
    void editorsHidden();
    void rowSelected(ParameterTable *table, int row);
    void editorTextCleared();
    // The automatic fetch picks these serial settings without reopening.
    void serialBoxesChosen(const QString &baudText, const QString &formatText);

private:
    // Which lists a read asks the device for, as it is addressed now.
    bool readsMainList() const;
    bool readsInterfaceList() const;
    // A list is addressed, and none addressed holds a row to ask for.
    bool nothingToRead() const;
    ReadOutcome fail(int status);
    // Whether the records of a read reply hold one of the 2-byte `numbers`.
    static bool holdsAnyOf(const QByteArray &records, const QByteArray &numbers);
    int writePending();
    int writePass(ParameterTable &table);
    // Says once which rows a write left out for a refused text.
    void tellRefused();
    int writeRow(ParameterTable &table, int index);
    void prepareRegistration();

    bool isLocked(const ParameterRow &row) const;
    // The text a row shows for the device's `digits`; left null where the
    // row's rules give none (the row keeps its text). False when the row's
    // value list cannot be read.
    bool valueTextOf(const ParameterRow &row, const QString &digits, QString *text);

    ParameterLists &m_lists;
    ParameterFiles &m_files;
    ParameterEditor &m_editor;
    DeviceProtocol &m_protocol;
    ScriptHost &m_script;
    RunState &m_state;
    Reporter &m_reporter;
    QStringList m_lockedLeftOut;
    QStringList m_contradicted;
    QVector<QPair<QString, QString>> m_written;
    // Where a read puts the device's values: the active list, or a copy.
    ParameterTable *m_readInto = nullptr;
    // Messages of rows left out because their typed text is refused.
    QStringList m_refusedLeftOut;
    // The rows a running batch write failed to write (upper case).
    bool m_inBatch = false;
    QSet<QString> m_batchFailed;
    // Pending rows whose edits the running read replaces with the device's
    // values (upper case), as the user chose.
    QSet<QString> m_takeDeviceValues;
};
