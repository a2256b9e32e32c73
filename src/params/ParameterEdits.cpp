/*
 * Checks and applies "NUMBER=TEXT" edits against a parameter list. split() separates the pair.
 * edit() then finds the row, takes "HEX:" digits after only a digit check, and asks the shared
 * ParameterEditor whether it would refuse any other text before storing it as the in-place editor
 * would.
 */
#include "params/ParameterEdits.h"

#include "link/HexCodec.h"
#include "params/ParameterEditor.h"
#include "params/ParameterFiles.h"
#include "params/ParameterIo.h"
#include "params/ParameterLists.h"

namespace parameteredits {

bool split(const QString &edit, QString *number, QString *text)
{
    const qsizetype eq = edit.indexOf(QLatin1Char('='));
    // An "=" at position 0 means there is no number, so it fails like a missing "=": "=12" gives
    // false, while "32=" gives number "32" and an empty text.
    if (eq <= 0)
        return false;
    *number = edit.left(eq);
    *text = edit.mid(eq + 1);
    return true;
}

QString edit(ParameterIo &io, ParameterTable &list, const QString &number, const QString &text, bool apply)
{
    const int index = list.findRow(number);
    if (index < 0 || list.row(index).isHeader())
        return QStringLiteral("%1 中没有参数 %2").arg(io.files().path(), number);
    const ParameterRow &row = list.row(index);
    // HEX text skips the editor's rules: only its digits are checked. With apply, the row is
    // marked pending before its value is put.
    if (text.startsWith(QLatin1String("HEX:"))) {
        const QString digits = text.mid(4);
        if (const QString why = ParameterEditor::hexRefusal(digits); !why.isEmpty())
            return ParameterEditor::refusalMessage(row, text, why);
        if (apply) {
            io.lists().addPending(list, row.number);
            io.putRowValue(list, index, hex::bytesToHexText(hex::hexTextToBytes(digits)));
        }
        return {};
    }
    ParameterEditor &editor = io.editor();
    if (const QString why = editor.refusal(list, index, text); !why.isEmpty())
        return ParameterEditor::refusalMessage(row, text, why);
    if (!apply)
        return {};
    // Rows whose OnList starts with "[[" are drop-down rows, so the text is taken as a choice;
    // every other row goes through applyText().
    const bool taken = row.onList.startsWith(QLatin1String("[[")) ? editor.choiceMade(index, text)
                                                                  : editor.applyText(list, index, text);
    return taken ? QString() : QStringLiteral("参数 %1（%2）不接受“%3”").arg(row.number, row.name, text);
}

} // namespace parameteredits
