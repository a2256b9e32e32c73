/*
 * Turns the user's edits of a parameter row into the row's hex value and display text. It uses the
 * row's OnGet, OnSet and OnList scripts, evaluated through ScriptHost with the row's hex digits
 * set as hexinput. openRowEditor prepares either a choice list or a text field and records the
 * shown text and the text limits. keyReleased and textChanged pass typed text to applyText, which
 * marks the row pending and checks the text with refusal. It then either stores the encoded value,
 * or keeps the refused text with a message. choiceMade does the same for a choice from a list.
 */
#include "params/ParameterEditor.h"

#include "params/ParameterTable.h"
#include "params/ValueCodec.h"
#include "link/HexCodec.h"
#include "link/GbkText.h"
#include "params/ParameterLists.h"
#include "script/ScriptHost.h"

namespace {

// These markers are searched for inside the OnGet and OnSet texts. A row whose script contains one
// is converted by valuecodec directly instead of by evaluating the script.
const QString kGetStr = QStringLiteral("GetStr()");
const QString kGetFloat = QStringLiteral("GetFloat()");
const QString kSetStr = QStringLiteral("SetStr()");
const QString kSetFloat = QStringLiteral("SetFloat()");

} // namespace

ParameterTable *ParameterEditor::activeList() const
{
    return m_lists.active(m_state);
}

bool ParameterEditor::isLocked(int index) const
{
    const ParameterTable *list = activeList();
    if (!list || index < 0 || index >= list->size())
        return true;
    const ParameterRow &row = list->row(index);
    return row.isHeader() || row.isLockedAt(m_state.accessLevel);
}

EditorView ParameterEditor::openRowEditor(int index)
{
    EditorView view;
    // Reset before any early return, so that a locked or missing row leaves no stale shown text,
    // allowed characters or length from the previous row for keyReleased and acceptsKey.
    m_editorText.reset();
    allowedChars.clear();
    maxLength = 0;
    ParameterTable *list = activeList();
    if (!list || index < 0 || index >= list->size())
        return view;
    if (isLocked(index))
        return view;
    const ParameterRow &row = list->row(index);
    ScriptHost &script = m_script;
    ScriptHost::Turn turn(script); // the row's expressions see its hexinput
    script.setGlobal(QStringLiteral("hexinput"), row.hexDigits());

    // A value list is recognised only by its "[[" prefix. A parse error leaves its message in
    // view.message and falls through to the text editor.
    if (row.onList.startsWith(QLatin1String("[["))) {
        ValueList values;
        if (ValueList::parse(row.onList, &values, &view.message)) {
            view.mode = EditorView::Choice;
            view.items = values.texts;
            view.selectedItem = values.indexOfLastHexValue(row.hexValue);
            // The choice text comes from evaluating OnGet with hexinput set above. A script error
            // replaces any parse message with the script's error.
            const ScriptResult r = script.evaluate(row.onGet);
            if (!r.ok)
                view.message = r.error;
            else
                view.choiceText = r.text;
            return view;
        }
        // A value list that cannot be read: the row opens as text.
    }

    view.mode = EditorView::Text;
    textLimits(row, &view.maxLength, &view.allowedChars);
    allowedChars = view.allowedChars;
    maxLength = view.maxLength;

    // Only a row with digits after the four-character prefix gets a shown text. Otherwise
    // m_editorText stays reset, so the first key released always counts as an edit.
    if (row.hexValue.size() > 4) {
        QString text;
        if (row.onGet.contains(kGetStr)) {
            text = valuecodec::decodeHexString(row.hexDigits());
        } else if (row.onGet.contains(kGetFloat)) {
            text = valuecodec::decodeHexSingle(row.hexDigits());
        } else {
            const ScriptResult r = script.evaluate(row.onGet);
            if (r.ok)
                text = r.text;
        }
        if (!text.isEmpty()) {
            view.text = text;
            view.hasText = true;
        }
        // Set even when nothing was decoded, so keyReleased ignores keys that leave an empty field
        // empty.
        m_editorText = view.text; // what the text editor shows now
    }
    return view;
}

void ParameterEditor::textLimits(const ParameterRow &row, int *maxLength, QString *allowed)
{
    // While m_rowsFixed is set, limits are worked out once per row number and cached. On a miss,
    // the flag is cleared for one recursive call that runs the scripts, then restored, and the
    // result is stored.
    if (m_rowsFixed) {
        if (const auto known = m_limits.constFind(row.number); known != m_limits.cend()) {
            *maxLength = known->first;
            *allowed = known->second;
            return;
        }
        m_rowsFixed = false;
        textLimits(row, maxLength, allowed);
        m_rowsFixed = true;
        m_limits.insert(row.number, {*maxLength, *allowed});
        return;
    }
    *maxLength = 0;
    allowed->clear();
    ScriptHost &script = m_script;
    // A row without OnList gets DefaultMaxLength and no character restriction, and no script is
    // run.
    if (row.onList.isEmpty()) {
        *maxLength = DefaultMaxLength;
        return;
    }
    // The row's scripts see its value as it stands, and Length and Mask are
    // the ones its OnList set.
    ScriptHost::Turn turn(script);
    script.setGlobal(QStringLiteral("hexinput"), row.hexDigits());
    // Length and Mask are read only when OnList ran and names them. A failed OnList leaves a
    // length of 0 and an empty mask, which refusal treats as no limit.
    if (script.evaluate(row.onList).ok) {
        if (row.onList.contains(QLatin1String("Length"))) {
            const ScriptResult r = script.evaluate(QStringLiteral("Length"));
            if (r.ok)
                *maxLength = qMax(0, r.integer);
        }
        if (row.onList.contains(QLatin1String("Mask"))) {
            const ScriptResult r = script.evaluate(QStringLiteral("Mask"));
            if (r.ok)
                *allowed = r.text;
        }
    }
}

bool ParameterEditor::bytesFor(const ParameterRow &row, const QString &text, QByteArray *bytes)
{
    // Text written as "HEX:..." is taken as digits directly. Anything else, including a bare
    // "HEX:", goes through encodeText.
    QString digits = text.startsWith(QLatin1String("HEX:")) ? text.mid(4) : QString();
    QString error;
    if (digits.isEmpty() && !encodeText(row, text, &digits, &error))
        return false;
    *bytes = hex::hexTextToBytes(digits);
    return true;
}

bool ParameterEditor::encodeText(const ParameterRow &row, const QString &text, QString *digits, QString *error)
{
    if (row.onSet.contains(kSetStr)) {
        *digits = valuecodec::encodeHexString(text);
    } else if (row.onSet.contains(kSetFloat)) {
        if (!valuecodec::singleToHex(text, digits)) {
            *error = QStringLiteral("不是数字");
            return false;
        }
    } else {
        ScriptHost &script = m_script;
        ScriptHost::Turn turn(script);
        script.setGlobal(QStringLiteral("hexinput"), row.hexDigits());
        script.setGlobal(QStringLiteral("ascinput"), text);
        const ScriptResult r = script.evaluate(row.onSet);
        if (!r.ok) {
            *error = r.error;
            return false;
        }
        *digits = r.text;
    }
    *digits = valuecodec::replaceNan(*digits);
    return true;
}

QString ParameterEditor::refusal(ParameterTable &list, int index, const QString &text)
{
    if (index < 0 || index >= list.size())
        return QStringLiteral("没有这个参数");
    const ParameterRow row = list.row(index);
    if (row.isHeader())
        return QStringLiteral("是标题行");
    if (row.onList.startsWith(QLatin1String("[["))) {
        ValueList values;
        if (ValueList::parse(row.onList, &values, nullptr)) {
            // For a parsable value list, only membership counts, and the length, mask and GBK
            // checks below are skipped. A list that fails to parse is checked as text.
            if (!values.texts.contains(text))
                return QStringLiteral("没有选项“%1”（可选：%2）").arg(text, values.texts.join(QStringLiteral("、")));
            return {};
        }
    }
    int limit;
    QString allowed;
    textLimits(row, &limit, &allowed);
    // A limit of 0 means no length check. An empty allowed string lets every character through.
    if (limit > 0 && text.size() > limit)
        return QStringLiteral("超过 %1 个字符").arg(limit);
    for (const QChar c : text)
        if (!allowed.isEmpty() && !allowed.contains(c))
            return QStringLiteral("含有不允许的字符“%1”（只允许 %2）").arg(c).arg(allowed);
    if (!gbk::canEncode(text))
        return QStringLiteral("含有 GBK 编码之外的字符");
    QString digits, error;
    // The text is encoded here only to check the result. applyText encodes it again to store it.
    if (!encodeText(row, text, &digits, &error))
        return QStringLiteral("无法转换：") + error;
    // What the conversion gives is sent as hex pairs: anything else would
    // be sent bent.
    if (const QString bad = hexRefusal(digits); !bad.isEmpty())
        return QStringLiteral("转换结果“%1”不是十六进制值：%2").arg(digits, bad);
    return {};
}

QString ParameterEditor::hexRefusal(const QString &digits)
{
    // An odd count such as "ABC" is refused before any character is looked at.
    if (digits.size() % 2)
        return QStringLiteral("十六进制数字个数不是偶数");
    for (const QChar c : digits)
        if (!QStringLiteral("0123456789abcdefABCDEF").contains(c))
            return QStringLiteral("“%1”不是十六进制数字").arg(c);
    return {};
}

bool ParameterEditor::textChanged(int index, const QString &text)
{
    // Swallows exactly one change notification after the flag is set, then clears the flag.
    if (suppressEditChange) {
        suppressEditChange = false;
        return false;
    }
    // An emptied field is no edit on this path. keyReleased itself still passes empty text on.
    if (text.isEmpty())
        return false;
    return keyReleased(index, text);
}

bool ParameterEditor::keyReleased(int index, const QString &text)
{
    ParameterTable *list = activeList();
    // A key that changed nothing (Ctrl+A, an arrow, Shift) is no edit.
    if (!list || index < 0 || index >= list->size() || (m_editorText && *m_editorText == text))
        return false;
    return applyText(*list, index, text);
}

bool ParameterEditor::applyText(ParameterTable &list, int index, const QString &text)
{
    if (index < 0 || index >= list.size())
        return false;
    // The row's Length and Mask, set by its OnList, hold until its OnSet
    // has run.
    ScriptHost::Turn turn(m_script);
    const ParameterRow row = list.row(index);
    m_lists.addPending(list, row.number); // before anything can fail
    // Recorded before the checks, so a key that leaves a refused text unchanged does not check it
    // again.
    m_editorText = text;
    // What the rules refuse is neither cut nor bent into the last value
    // that converted: it stays as typed, and stays unwritten.
    if (const QString why = refusal(list, index, text); !why.isEmpty()) {
        list.setValueText(index, text);
        // Keyed by table pointer and upper-case number, so the same number in two lists keeps
        // separate messages.
        m_refused.insert({&list, row.number.toUpper()}, refusalMessage(row, text, why));
        return false;
    }
    QString digits, error;
    // If refusal passed but encoding fails here, the row's value is unchanged and any earlier
    // refusal message is kept.
    if (!encodeText(row, text, &digits, &error))
        return false;
    m_refused.remove({&list, row.number.toUpper()});
    list.setHexValue(index, QStringLiteral("HEX:") + digits);
    list.setValueText(index, text);
    return true;
}

QString ParameterEditor::refusedEdit(const ParameterTable &list, const QString &number) const
{
    // Edits no longer pending (a file loaded since) are gone with the mark.
    return m_lists.isPending(list, number) ? m_refused.value({&list, number.toUpper()}) : QString();
}

void ParameterEditor::forgetRefusedEdit(const ParameterTable &list, const QString &number)
{
    m_refused.remove({&list, number.toUpper()});
}

QString ParameterEditor::refusalMessage(const ParameterRow &row, const QString &text, const QString &why)
{
    return QStringLiteral("参数 %1（%2）不接受“%3”：%4").arg(row.number, row.name, text, why);
}

bool ParameterEditor::choiceMade(int index, const QString &choiceText)
{
    ParameterTable *list = activeList();
    if (!list || index < 0 || index >= list->size())
        return false;
    const ParameterRow row = list->row(index);
    m_lists.addPending(*list, row.number);
    ValueList values;
    // As in applyText, the row is marked pending before the list is parsed. So an unparsable list
    // or an unknown choice still leaves it pending.
    if (!ValueList::parse(row.onList, &values, nullptr))
        return false;
    int chosen = -1;
    for (int i = 0; i < values.texts.size() && i < values.values.size(); ++i)
        if (values.texts[i] == choiceText)
            chosen = i; // with repeated texts the last one wins
    if (chosen < 0)
        return false;
    list->setHexValue(index, QStringLiteral("HEX:") + values.values[chosen]);
    list->setValueText(index, choiceText);
    return true;
}

bool ParameterEditor::acceptsKey(QChar c) const
{
    // Backspace (0x08) is always accepted, so text can be deleted even under a mask.
    return allowedChars.isEmpty() || c == QChar(0x08) || allowedChars.contains(c);
}
