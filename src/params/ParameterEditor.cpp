#include "params/ParameterEditor.h"

#include "params/ParameterTable.h"
#include "params/ValueCodec.h"
#include "session/Session.h"

namespace {

const QString kGetStr = QStringLiteral("GetStr()");
const QString kGetFloat = QStringLiteral("GetFloat()");
const QString kSetStr = QStringLiteral("SetStr()");
const QString kSetFloat = QStringLiteral("SetFloat()");

} // namespace

ParameterTable *ParameterEditor::activeList() const
{
    if (m_session.activeChannel == 0 && m_session.interfaceListShown)
        return &m_session.interfaceList;
    if (m_session.activeChannel == m_session.mainChannel)
        return &m_session.mainList;
    return nullptr;
}

bool ParameterEditor::isLocked(int index) const
{
    const ParameterTable *list = activeList();
    if (!list || index < 0 || index >= list->size())
        return true;
    const ParameterRow &row = list->row(index);
    return row.isHeader() || (row.number == QLatin1String("0091") && m_session.accessLevel < 2);
}

EditorView ParameterEditor::openRowEditor(int index)
{
    EditorView view;
    allowedChars.clear();
    maxLength = 0;
    ParameterTable *list = activeList();
    if (!list || index < 0 || index >= list->size())
        return view;
    if (isLocked(index))
        return view;
    const ParameterRow &row = list->row(index);
    ScriptHost &script = m_session.script();
    script.setGlobal(QStringLiteral("hexinput"), row.hexDigits());

    if (row.onList.startsWith(QLatin1String("[["))) {
        ValueList values;
        if (ValueList::parse(row.onList, &values, &view.message)) {
            view.mode = EditorView::Choice;
            view.items = values.texts;
            view.selectedItem = values.indexOfLastHexValue(row.hexValue);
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
    if (row.onList.isEmpty()) {
        view.maxLength = DefaultMaxLength;
    } else if (script.evaluate(row.onList).ok) {
        if (row.onList.contains(QLatin1String("Length"))) {
            const ScriptResult r = script.evaluate(QStringLiteral("Length"));
            if (r.ok)
                view.maxLength = qMax(0, r.value.toInt());
        }
        if (row.onList.contains(QLatin1String("Mask"))) {
            const ScriptResult r = script.evaluate(QStringLiteral("Mask"));
            if (r.ok)
                view.allowedChars = r.text;
        }
    }
    allowedChars = view.allowedChars;
    maxLength = view.maxLength;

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
    }
    return view;
}

bool ParameterEditor::textChanged(int index, const QString &text)
{
    if (suppressEditChange) {
        suppressEditChange = false;
        return false;
    }
    if (text.isEmpty())
        return false;
    return keyReleased(index, text);
}

bool ParameterEditor::keyReleased(int index, const QString &text)
{
    ParameterTable *list = activeList();
    return list && applyText(*list, index, text);
}

bool ParameterEditor::applyText(ParameterTable &list, int index, const QString &text)
{
    if (index < 0 || index >= list.size())
        return false;
    const ParameterRow row = list.row(index);
    m_session.addPending(row.number); // before anything can fail

    QString digits;
    if (row.onSet.contains(kSetStr)) {
        digits = valuecodec::encodeHexString(text);
    } else if (row.onSet.contains(kSetFloat)) {
        if (!valuecodec::singleToHex(text, &digits))
            return false;
    } else {
        ScriptHost &script = m_session.script();
        script.setGlobal(QStringLiteral("ascinput"), text);
        const ScriptResult r = script.evaluate(row.onSet);
        if (!r.ok)
            return false;
        digits = r.text;
    }
    list.setHexValue(index, QStringLiteral("HEX:") + valuecodec::replaceNan(digits));
    list.setValueText(index, text);
    return true;
}

bool ParameterEditor::choiceMade(int index, const QString &choiceText)
{
    ParameterTable *list = activeList();
    if (!list || index < 0 || index >= list->size())
        return false;
    const ParameterRow row = list->row(index);
    m_session.addPending(row.number);
    ValueList values;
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
    return allowedChars.isEmpty() || c == QChar(0x08) || allowedChars.contains(c);
}
