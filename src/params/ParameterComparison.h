#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

class ParameterTable;

// One row of two parameter sets side by side: the list's (or a file's)
// value and the device's (or another file's).
struct RowComparison
{
    enum class State {
        Same,
        Different,
        OnlyMine,    // a row the other set does not have
        OnlyTheirs,  // a row only the other set has
        NotReported, // the device left the row out of its reply
        NotRead,     // a row no read asks for: the device's value is unknown
    };
    QString number, name;
    QString mineHex, theirsHex; // "HEX:..." or empty
    QString mineText, theirsText;
    State state = State::Same;

    bool differs() const { return state != State::Same && state != State::NotRead; }
};

// The rows of two parameter sets compared by number and hex value (letter
// case of the digits ignored): rows that differ first, then the rest, each
// part in the order of `mine`, rows only the other set has at the end of
// theirs.
struct ParameterComparison
{
    QVector<RowComparison> rows;

    // `theirsIsDevice`: a row the device did not report back is one it left
    // out, not one it lacks.
    static ParameterComparison compare(const ParameterTable &mine, const ParameterTable &theirs, bool theirsIsDevice);

    int differing() const;
    // Rows the device is never asked for: neither same nor different.
    int notRead() const;
    QStringList differingNumbers() const;
    // What the state says, in the program's words ("不同", "设备未报回" ...).
    static QString stateText(RowComparison::State state);
    // A value as shown: "240 (HEX:00F0)", or "(无)" for none.
    static QString valueText(const QString &text, const QString &hex);
    // A value as a line shows it: its text, or its hex value where it has no
    // text; empty for none.
    static QString valueOrHex(const QString &text, const QString &hex);
};
