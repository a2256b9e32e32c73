#pragma once

#include <QHash>

#include <optional>
#include <QString>
#include <QStringList>

class ParameterLists;
class ParameterTable;
struct ParameterRow;
class ScriptHost;
struct RunState;

// What the in-place editor must show for a row.
struct EditorView
{
    enum Mode { Hidden, Text, Choice };
    Mode mode = Hidden;

    // Choice: the drop-down's items, the selected one (-1 for none) and,
    // when the row's OnGet gives one, the text to show instead.
    QStringList items;
    int selectedItem = -1;
    QString choiceText;

    // Text: the longest text the editor takes (0: no limit), the characters
    // it accepts (empty: any), and the text to put into it (with the change
    // notification that follows suppressed).
    int maxLength = 0;
    QString allowedChars;
    QString text;
    bool hasText = false;

    // A message for the user (a value list that cannot be read, an OnGet
    // that fails in choice mode).
    QString message;
};

// The logic of the shared in-place editors GEdit and GComboBox: which
// editor a row gets and how typed text becomes the row's hex value. The
// widgets only show what this decides.
class ParameterEditor
{
public:
    static constexpr int DefaultMaxLength = 199;

    ParameterEditor(ParameterLists &lists, ScriptHost &script, const RunState &state)
        : m_lists(lists), m_script(script), m_state(state)
    {
    }

    // The list the editors work on: the main list while the device serves
    // MainChannel, the interface list while it serves channel 0 (which
    // wins when both hold); none otherwise.
    ParameterTable *activeList() const;

    // True when the row may not be edited: header rows, and "0091" below
    // access level 2.
    bool isLocked(int index) const;

    EditorView openRowEditor(int index);

    // A change of the text editor's text. Returns false when nothing was
    // stored (suppressed, empty, or the row's OnSet failed).
    bool textChanged(int index, const QString &text);
    // A key released in the text editor: like a change, but not suppressed
    // and an empty text stores an empty value; a text the editor already
    // held is no edit.
    bool keyReleased(int index, const QString &text);
    // A choice made in the drop-down.
    bool choiceMade(int index, const QString &choiceText);
    // Encodes `text` into a row of `list` through its OnSet, as typing it
    // into the editor would, whichever list the editors serve now. A text
    // the row's rules refuse (see refusal()) is shown as typed and the row
    // marked, but its value is not taken: until the text is mended the row
    // is not written (refusedEdit()). Returns false then.
    bool applyText(ParameterTable &list, int index, const QString &text);
    // The bytes `text` becomes in `row` as the editor takes it ("HEX:"
    // digits as they are); false when it cannot be encoded.
    bool bytesFor(const ParameterRow &row, const QString &text, QByteArray *bytes);
    // Why the row `number`'s typed text cannot be written, naming the row
    // and the reason; empty when it can.
    QString refusedEdit(const ParameterTable &list, const QString &number) const;
    // The row's value came from elsewhere (the device, a file): a refused
    // text typed into it is gone.
    void forgetRefusedEdit(const ParameterTable &list, const QString &number);
    void forgetRefusedEdits() { m_refused.clear(); }
    // "参数 0032（数据中心端口）不接受“70000”：..."
    static QString refusalMessage(const ParameterRow &row, const QString &text, const QString &why);

    // Why the editor would not take `text` for a row, empty when it would:
    // a choice that is not in the row's list, more characters than its
    // Length, a character outside its Mask, a text its OnSet cannot convert.
    // Typing is filtered by the same rules; a text from elsewhere (a command
    // line, a paste) is checked with this before it is taken.
    QString refusal(ParameterTable &list, int index, const QString &text);
    // While many texts are checked against rows that do not change (a
    // serial number table), each row's Length and Mask, which its script
    // works out, are worked out once.
    void setRowsFixed(bool fixed)
    {
        m_rowsFixed = fixed;
        m_limits.clear();
    }
    // Why hex digits given for a value are no value: an odd count, or a
    // character that is not a hex digit.
    static QString hexRefusal(const QString &digits);

    // The typing filter of the text editor: the row's Mask, and its Length,
    // which limits typing only (a longer value from the device is shown and
    // kept whole). `lengthAfter` is the text's length once the key is in.
    bool acceptsKey(QChar c) const;
    bool acceptsKey(QChar c, int lengthAfter) const { return acceptsKey(c) && (maxLength <= 0 || lengthAfter <= maxLength); }

    // Set before the program itself puts text into the editor, so that the
    // change notification that follows is not taken for an edit.
    bool suppressEditChange = false;
    QString allowedChars;
    int maxLength = 0;

private:
    // The row's Length (0: no limit) and Mask (empty: any character).
    void textLimits(const ParameterRow &row, int *maxLength, QString *allowed);
    bool encodeText(const ParameterRow &row, const QString &text, QString *digits, QString *error);

    ParameterLists &m_lists;
    ScriptHost &m_script;
    const RunState &m_state;
    // (list, number in upper case) -> refusalMessage()
    QHash<std::pair<const ParameterTable *, QString>, QString> m_refused;
    // The text editor's text as opened or last taken: a key that leaves it
    // so is no edit. Unknown before the editor opened.
    std::optional<QString> m_editorText;
    bool m_rowsFixed = false;
    QHash<QString, std::pair<int, QString>> m_limits; // number -> Length, Mask while rows are fixed
};
