/*
 * Builds the main and interface parameter lists from configuration files and writes values back.
 * load(path) refuses a file without a usable "Params", then clears the pending marks and the main
 * list. It fills rows through addParameterRows(), which works out each row's value text in the
 * script host and collects the two-byte numbers to read. When "ExParamFile" names an extension
 * file, that file is loaded into the interface list. The lists and the run state's channel fields
 * are shared with the editors. loaded() and load(LoadedConfiguration) snapshot and restore all of
 * this without reading files.
 */
#include "params/ParameterFiles.h"

#include <algorithm>

#include "link/GbkText.h"
#include "link/HexCodec.h"
#include "params/ParameterTable.h"
#include "params/ValueCodec.h"
#include "params/ParameterLists.h"
#include "script/ScriptHost.h"

#include <QDir>
#include <QFileInfo>

ParameterFiles::ParameterFiles(ParameterLists &lists, ScriptHost &script, RunState &state)
    : m_lists(lists), m_script(script), m_state(state)
{
}

QVector<ParameterEntry> ParameterFiles::entriesOf(const ParameterFile::Json &params)
{
    // "Params" is normally an array; an object's members are taken in file
    // order. Every element counts, however the file is laid out in lines.
    QVector<ParameterEntry> out;
    if (!params.is_array() && !params.is_object())
        return out;
    // Iterating an object yields its member values and ignores the keys; an element that is not an
    // object yields an entry of empty texts.
    for (const auto &e : params) {
        out.append({ParameterFile::memberText(e, "CMDID"), ParameterFile::memberText(e, "PNAME"),
                    ParameterFile::memberText(e, "PVALUE"), ParameterFile::memberText(e, "ONLIST"),
                    ParameterFile::memberText(e, "ONGET"), ParameterFile::memberText(e, "ONSET"),
                    ParameterFile::memberText(e, "PNOTE")});
    }
    return out;
}

bool ParameterFiles::addParameterRow(ParameterTable &table, QByteArray &numbers, const ParameterEntry &entry,
                                     QString *error)
{
    ParameterRow row;
    row.number = entry.cmdId;
    row.name = entry.name;
    row.hexValue = entry.value;
    row.onList = entry.onList;
    row.onGet = entry.onGet;
    row.onSet = entry.onSet;
    row.description = entry.note;
    // Only a value with at least one character after its four-character prefix gets a value text.
    // hexinput is the value without that prefix, e.g. "HEX:0102" gives "0102".
    if (entry.value.size() >= 5) {
        ScriptHost &script = m_script;
        ScriptHost::Turn turn(script); // OnGet sees this row's hexinput
        script.setGlobal(QStringLiteral("hexinput"), entry.value.mid(4));
        // An OnList with "[" is a value list, and the text is the entry that first matches the
        // value; no match gives empty text, and a list that cannot be parsed stops the load with
        // its error.
        if (!entry.onList.isEmpty() && entry.onList.contains(QLatin1Char('['))) {
            ValueList list;
            if (!ValueList::parse(entry.onList, &list, error))
                return false;
            const int i = list.indexOfFirstHexValue(entry.value);
            row.valueText = i >= 0 ? list.texts[i] : QString();
        } else {
            // Markers included: at loading the script's own GetStr() and
            // GetFloat() give the text.
            const ScriptResult r = script.evaluate(entry.onGet);
            // A failing OnGet stops the whole load at this row, and the row is not appended.
            if (!r.ok) {
                *error = r.error;
                return false;
            }
            row.valueText = r.text;
        }
    }
    table.appendRow(row);
    // Each row asked for adds two bytes: the conversions of CMDID's first two and next two
    // characters. So numbers holds two bytes per row, which the limit below relies on.
    if (row.isAskedFor()) {
        numbers += char(hex::hexToInt(entry.cmdId.mid(0, 2)));
        numbers += char(hex::hexToInt(entry.cmdId.mid(2, 2)));
    }
    return true;
}

bool ParameterFiles::addParameterRows(const ParameterFile &file, ParameterTable &table, QByteArray &numbers,
                                      QString *stoppedAt)
{
    const auto params = file.document().find("Params");
    if (params == file.document().end() || !(params->is_array() || params->is_object()))
        return false;
    const QVector<ParameterEntry> entries = entriesOf(*params);
    // Rows are appended in file order up to the first failing one, and the rows before it stay, so
    // a stopped load leaves a partial list.
    for (int i = 0; i < entries.size(); ++i) {
        QString error;
        if (!addParameterRow(table, numbers, entries[i], &error)) {
            *stoppedAt = QStringLiteral("%1：调入停在第 %2 个参数（%3 %4）：%5")
                             .arg(file.path())
                             .arg(i + 1)
                             .arg(entries[i].cmdId, entries[i].name, error);
            return false;
        }
    }
    // The limit is checked only after every row is in the table, so an over-long list is kept but
    // reported as stopped, and load() then shows no buttons.
    if (numbers.size() / 2 > MaxReadNumbers) {
        *stoppedAt = QStringLiteral("%1：参数过多（%2 个，一次读取最多 %3 个）")
                         .arg(file.path())
                         .arg(numbers.size() / 2)
                         .arg(MaxReadNumbers);
        return false;
    }
    return true;
}

bool ParameterFiles::loadRowsOf(const QString &path, ParameterTable &table, QString *error)
{
    // The table is cleared first, so a failed load leaves it empty or partial.
    table.clear();
    ParameterFile file;
    if (!file.load(path, error))
        return false;
    QByteArray numbers;
    QString stoppedAt;
    if (!addParameterRows(file, table, numbers, &stoppedAt)) {
        *error = !stoppedAt.isEmpty() ? stoppedAt : QStringLiteral("%1：没有参数表（Params）").arg(path);
        return false;
    }
    return true;
}

void ParameterFiles::unload()
{
    m_file = ParameterFile();
    m_path.clear();
    // Without an interface list the editors and reads address the main one.
    m_state.activeChannel = m_state.mainChannel;
    m_state.interfaceListShown = false;
    m_lists.interface.clear();
    extensionNumberList.clear();
    m_buttons.clear();
    // An empty list clears any buttons shown from the previous file.
    emit buttonsLoaded({});
}

QString ParameterFiles::notAParameterFile(const ParameterFile &file)
{
    const auto params = file.document().find("Params");
    QString missing;
    // Only the shape is checked: "Params" must exist, be an array or object, and hold only
    // objects. An empty "Params" passes, and a file that passes gets empty text.
    if (params == file.document().end())
        missing = QStringLiteral("没有参数表（Params）");
    else if (!(params->is_array() || params->is_object()))
        missing = QStringLiteral("参数表（Params）不是参数的列表");
    else if (std::any_of(params->begin(), params->end(), [](const auto &e) { return !e.is_object(); }))
        missing = QStringLiteral("参数表（Params）中有不是参数的项");
    return missing.isEmpty() ? QString() : QStringLiteral("%1 不是参数文件：%2").arg(file.path(), missing);
}

QString ParameterFiles::refusal(const QString &path)
{
    ParameterFile file;
    QString error;
    // A file that cannot be read or parsed gives empty text here; only a file that is read but has
    // the wrong shape is refused.
    return file.load(path, &error) ? notAParameterFile(file) : QString();
}

LoadOutcome ParameterFiles::load(const QString &path)
{
    LoadOutcome outcome;
    ParameterFile file;
    const bool read = file.load(path, &outcome.error);
    // A JSON file of another program is not taken for an empty list: it is
    // refused before anything changes, and never written.
    if (read && !(outcome.error = notAParameterFile(file)).isEmpty()) {
        outcome.refused = true;
        return outcome;
    }
    // From here on the previous lists are gone. A file that could not be read unloads everything,
    // and the outcome stays not ok with load()'s error.
    m_lists.clearPending();
    m_lists.main.clear();
    mainNumberList.clear();
    if (!read) {
        unload();
        return outcome;
    }
    outcome.ok = true;
    m_file = file;
    m_path = path;

    const QString extension = file.text("ExParamFile");
    const bool hasExtension = !extension.trimmed().isEmpty();
    // Without an extension, the main list serves channel 1. With one, "ExParamChannel" names the
    // channel, and a missing or non-numeric member gives 0.
    m_state.mainChannel = hasExtension ? file.integer("ExParamChannel") : 1;
    outcome.title = file.text("Title");
    outcome.baudText = file.text("Baudrate");
    outcome.formatText = file.text("ComOption");

    // The command list follows only a complete parameter list.
    const bool complete = addParameterRows(file, m_lists.main, mainNumberList, &outcome.stoppedAt);
    m_buttons = complete ? file.buttons() : QVector<ButtonEntry>();
    emit buttonsLoaded(m_buttons);

    if (hasExtension) {
        m_state.activeChannel = m_state.mainChannel;
        m_state.interfaceListShown = true;
        m_extensionStoppedAt.clear();
        // On a failed extension read, ok stays true but applyTcp stays false and tcpIp empty.
        // loadExtension() has already cleared the interface list.
        if (!loadExtension(ParameterFile::resolveExtensionPath(path, extension), &outcome.extensionError))
            return outcome; // the TCP settings are not applied then
        // The main list's stop message wins; the extension's is reported only when the main list
        // loaded whole.
        if (outcome.stoppedAt.isEmpty())
            outcome.stoppedAt = m_extensionStoppedAt;
    } else {
        m_state.activeChannel = m_state.mainChannel; // no interface list to serve
        m_state.interfaceListShown = false;
        m_lists.interface.clear();
        extensionNumberList.clear();
    }
    outcome.tcpIp = file.text("TcpConfigIP");
    outcome.applyTcp = true;
    return outcome;
}

bool ParameterFiles::loadExtension(const QString &path, QString *error)
{
    extensionNumberList.clear();
    m_lists.interface.clear();
    ParameterFile file;
    if (!file.load(path, error))
        return false;
    // The result is ignored, so a stopped extension still counts as loaded with the rows added
    // before the stop. The reason is left in m_extensionStoppedAt for load() to report.
    addParameterRows(file, m_lists.interface, extensionNumberList, &m_extensionStoppedAt);
    return true;
}

LoadedConfiguration ParameterFiles::loaded(const LoadOutcome &outcome) const
{
    LoadedConfiguration c;
    c.outcome = outcome;
    // The copied ParameterFile shares its document with m_file until one of them is changed
    // through document().
    c.file = m_file;
    c.path = m_path;
    for (int i = 0; i < m_lists.main.size(); ++i)
        c.mainRows << m_lists.main.row(i);
    for (int i = 0; i < m_lists.interface.size(); ++i)
        c.interfaceRows << m_lists.interface.row(i);
    c.mainNumbers = mainNumberList;
    c.interfaceNumbers = extensionNumberList;
    c.mainChannel = m_state.mainChannel;
    c.activeChannel = m_state.activeChannel;
    c.interfaceListShown = m_state.interfaceListShown;
    c.buttons = m_buttons;
    return c;
}

LoadOutcome ParameterFiles::load(const LoadedConfiguration &loaded)
{
    // Restoring replaces both lists and every channel field without reading a file or running a
    // script, and returns the outcome recorded with the snapshot.
    m_lists.clearPending();
    m_lists.main.clear();
    m_lists.interface.clear();
    for (const ParameterRow &row : loaded.mainRows)
        m_lists.main.appendRow(row);
    for (const ParameterRow &row : loaded.interfaceRows)
        m_lists.interface.appendRow(row);
    mainNumberList = loaded.mainNumbers;
    extensionNumberList = loaded.interfaceNumbers;
    m_file = loaded.file;
    m_path = loaded.path;
    m_state.mainChannel = loaded.mainChannel;
    m_state.activeChannel = loaded.activeChannel;
    m_state.interfaceListShown = loaded.interfaceListShown;
    m_buttons = loaded.buttons;
    emit buttonsLoaded(m_buttons);
    return loaded.outcome;
}

QString ParameterFiles::documentText(const ParameterFile::Json &doc)
{
    // Four-space indentation, non-ASCII characters kept as they are, and invalid UTF-8 replaced
    // rather than thrown on. Line ends then become CRLF, and a final CRLF is added.
    const std::string text = doc.dump(4, ' ', false, ParameterFile::Json::error_handler_t::replace);
    QString out = QString::fromStdString(text);
    out.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return out + QStringLiteral("\r\n");
}

bool ParameterFiles::save(const QString &path, QString *error)
{
    if (!hasDocument()) {
        if (error)
            *error = QStringLiteral("没有已调入的参数文件");
        return false;
    }
    // document() gives a private copy while the document is shared, so writing values here does
    // not change snapshots taken by loaded().
    ParameterFile::Json &doc = m_file.document();
    const auto params = doc.find("Params");
    if (params != doc.end() && (params->is_array() || params->is_object())) {
        // Only elements whose CMDID is found in the main list get a new PVALUE; all other members
        // and elements keep their file text, and interface rows are not written.
        for (auto &element : *params) {
            const QString number = ParameterFile::memberText(element, "CMDID");
            if (number.isEmpty() || !element.is_object())
                continue;
            const int row = m_lists.main.findRow(number);
            if (row >= 0)
                element["PVALUE"] = m_lists.main.row(row).hexValue.toStdString();
        }
    }
    return gbk::writeTextFile(path, documentText(doc), error);
}

void ParameterFiles::writeBackPortSettings(const QString &port, const QString &baud, const QString &format)
{
    if (!hasDocument())
        return;
    auto setPort = [&](ParameterFile::Json &doc) {
        doc["Comport"] = port.toStdString();
        doc["Baudrate"] = baud.toStdString();
        doc["ComOption"] = format.toStdString();
    };
    // The document in memory is updated too, so a later save() keeps these port settings.
    setPort(m_file.document());
    // Only these three change in the file, as it is on disk now: the
    // document in memory may hold other values (read from the device, or
    // saved under another name), which are not the file's.
    QString text;
    ParameterFile onDisk;
    if (!gbk::readTextFile(m_path, &text, nullptr) || !onDisk.parse(text, nullptr))
        return; // a file that went or broke is left as it is
    setPort(onDisk.document());
    gbk::writeTextFile(m_path, documentText(onDisk.document()), nullptr); // a failure leaves the port open, as it is
}

QStringList ParameterFiles::parameterFilesIn(const QString &folder)
{
    const QDir dir(folder);
    QStringList found, named;
    for (const QFileInfo &info : dir.entryInfoList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name)) {
        // Files over 16 MiB are skipped without being read.
        if (info.size() > 16 * 1024 * 1024)
            continue;
        QString text;
        ParameterFile file;
        if (!gbk::readTextFile(info.filePath(), &text, nullptr) || !file.parse(text, nullptr)
            || !file.document().is_object() || !file.document().contains("Params"))
            continue;
        found << info.fileName();
        const QString extension = ParameterFile::memberText(file.document(), "ExParamFile");
        if (!extension.isEmpty())
            named << QFileInfo(extension).fileName();
    }
    // Files named as another file's ExParamFile are dropped, comparing file names without case, so
    // extension files are not offered on their own; the rest keep name order.
    found.removeIf([&named](const QString &name) { return named.contains(name, Qt::CaseInsensitive); });
    return found;
}

QString ParameterFiles::lastFileLogPath()
{
    return QDir::current().filePath(QStringLiteral("lastfile.log"));
}

bool ParameterFiles::rememberLastFile(const QString &path, QString *error)
{
    // The path goes to lastfile.log in the working directory as GBK text, and lastFile() reads it
    // back from there.
    return gbk::writeTextFile(lastFileLogPath(), path, error);
}

QString ParameterFiles::lastFile()
{
    QString text;
    if (!gbk::readTextFile(lastFileLogPath(), &text, nullptr))
        return {};
    // A line break after the path (an editor adds one) is not part of it.
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    return text;
}
