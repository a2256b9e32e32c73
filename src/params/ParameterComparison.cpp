/*
 * Compares two parameter tables row by row, keyed by parameter number with letter case ignored.
 * Each row is classed as same, different, present on one side only, not reported or not read.
 * compare indexes the other table first, walks `mine` in order, then appends the rows only the
 * other side has. Header rows are skipped throughout, and a repeated number counts only once. The
 * remaining members count or list the differing rows and turn states and values into display text.
 */
#include "params/ParameterComparison.h"

#include "params/ParameterTable.h"

#include <QCoreApplication>
#include <QHash>

namespace {

// Values by their digits: a row without a value and one with an empty
// value ("HEX:") hold the same nothing.
bool sameValue(const QString &a, const QString &b)
{
    // mid(4) drops the four-character prefix, so "HEX:00f0" and "HEX:00F0" are equal. An empty
    // string equals "HEX:" because both leave nothing.
    return a.mid(4).compare(b.mid(4), Qt::CaseInsensitive) == 0;
}

} // namespace

ParameterComparison ParameterComparison::compare(const ParameterTable &mine, const ParameterTable &theirs,
                                                 bool theirsIsDevice)
{
    QHash<QString, int> theirRows;
    for (int i = 0; i < theirs.size(); ++i)
        if (!theirs.row(i).isHeader())
            theirRows.insert(theirs.row(i).number.toUpper(), i);
    QVector<RowComparison> differ, same;
    QHash<QString, bool> seen;
    for (int i = 0; i < mine.size(); ++i) {
        const ParameterRow &m = mine.row(i);
        const QString key = m.number.toUpper();
        if (m.isHeader() || seen.contains(key))
            continue;
        seen.insert(key, true);
        RowComparison r{m.number, m.name, m.hexValue, {}, m.valueText, {}, RowComparison::State::Same};
        const int t = theirRows.value(key, -1);
        if (t >= 0) {
            r.theirsHex = theirs.row(t).hexValue;
            r.theirsText = theirs.row(t).valueText;
        }
        // The order of the checks decides the state. For a device, a row that is not asked for is
        // NotRead whatever its values. A row the device lacks falls through, so a non-empty
        // mineHex against an empty theirsHex becomes NotReported, while two empties stay Same. For
        // a file, a missing row is OnlyMine.
        if (theirsIsDevice && !m.isAskedFor())
            r.state = RowComparison::State::NotRead;
        else if (t < 0 && !theirsIsDevice)
            r.state = RowComparison::State::OnlyMine;
        else if (r.theirsHex.isEmpty() && r.mineHex.size() > 4)
            r.state = theirsIsDevice ? RowComparison::State::NotReported : RowComparison::State::Different;
        else if (!sameValue(r.mineHex, r.theirsHex))
            r.state = RowComparison::State::Different;
        (r.differs() ? differ : same).append(r);
    }
    for (int i = 0; i < theirs.size(); ++i) {
        const ParameterRow &t = theirs.row(i);
        if (t.isHeader() || seen.contains(t.number.toUpper()))
            continue;
        seen.insert(t.number.toUpper(), true);
        if (theirsIsDevice)
            continue; // numbers the list does not have are not read
        differ.append({t.number, t.name, {}, t.hexValue, {}, t.valueText, RowComparison::State::OnlyTheirs});
    }
    ParameterComparison c;
    // Differing rows, including OnlyTheirs, come before the rest. NotRead rows go with the same
    // ones, because differs() is false for them.
    c.rows = differ + same;
    return c;
}

int ParameterComparison::differing() const
{
    return int(std::count_if(rows.cbegin(), rows.cend(), [](const RowComparison &r) { return r.differs(); }));
}

int ParameterComparison::notRead() const
{
    return int(std::count_if(rows.cbegin(), rows.cend(),
                             [](const RowComparison &r) { return r.state == RowComparison::State::NotRead; }));
}

QStringList ParameterComparison::differingNumbers() const
{
    QStringList numbers;
    for (const RowComparison &r : rows)
        if (r.differs())
            numbers << r.number;
    return numbers;
}

QString ParameterComparison::stateText(RowComparison::State state)
{
    switch (state) {
    case RowComparison::State::Same:
        return QCoreApplication::translate("ParameterComparison", "相同");
    case RowComparison::State::Different:
        return QCoreApplication::translate("ParameterComparison", "不同");
    case RowComparison::State::OnlyMine:
        return QCoreApplication::translate("ParameterComparison", "仅在左侧");
    case RowComparison::State::OnlyTheirs:
        return QCoreApplication::translate("ParameterComparison", "仅在右侧");
    case RowComparison::State::NotReported:
        return QCoreApplication::translate("ParameterComparison", "设备未报回");
    case RowComparison::State::NotRead:
        return QCoreApplication::translate("ParameterComparison", "不读取，无法比较");
    }
    return {};
}

QString ParameterComparison::valueText(const QString &text, const QString &hex)
{
    // Four characters or fewer counts as no value. This covers both an empty string and a bare
    // "HEX:".
    if (hex.size() <= 4)
        return QCoreApplication::translate("ParameterComparison", "(无)");
    return text.isEmpty() ? hex : QStringLiteral("%1 (%2)").arg(text, hex);
}

QString ParameterComparison::valueOrHex(const QString &text, const QString &hex)
{
    // Uses the same test for no value as valueText, but gives an empty string instead of a
    // placeholder.
    return !text.isEmpty() ? text : hex.size() > 4 ? hex : QString();
}
