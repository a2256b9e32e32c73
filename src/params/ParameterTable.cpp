/*
 * A table model over a vector of ParameterRow values, with a side map keyed by the upper-case
 * number that records where each row's value came from, a read-back value and a device value.
 * data() serves the eight columns for display and editing, plus roles for header rows, pending
 * rows and origin, and a tool tip built from that map and the pending callback. Pending state
 * lives outside the table: setPendingCheck installs the predicate, and refreshStates repaints
 * after it changes. Each setter emits dataChanged only for the cells or roles it touched.
 */
#include "params/ParameterTable.h"

#include <QCoreApplication>

ParameterTable::ParameterTable(const QString &descriptionCaption, QObject *parent)
    : QAbstractTableModel(parent), m_descriptionCaption(descriptionCaption)
{
}

int ParameterTable::rowCount(const QModelIndex &parent) const
{
    // A flat table: only the invisible root has rows.
    return parent.isValid() ? 0 : size();
}

int ParameterTable::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ParameterTable::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= size())
        return {};
    const ParameterRow &r = m_rows[index.row()];
    if (role == IsHeaderRole)
        return r.isHeader();
    // Header rows are never pending, and until a check is installed no row is.
    if (role == IsPendingRole)
        return !r.isHeader() && m_isPending && m_isPending(r.number);
    if (role == OriginRole)
        return int(origin(index.row()));
    if (role == Qt::ToolTipRole && !r.isHeader())
        return toolTip(r);
    // Column text is served only for display and edit roles; any other role gets an empty value.
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    switch (index.column()) {
    case Number: return r.number;
    case Name: return r.name;
    case HexValue: return r.hexValue;
    case ValueText: return r.valueText;
    case OnList: return r.onList;
    case OnGet: return r.onGet;
    case OnSet: return r.onSet;
    case Description: return r.description;
    default: return {};
    }
}

QVariant ParameterTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // The captions follow the window's language; the description's is one
    // of the two below.
    static const char *const descriptions[] = {QT_TRANSLATE_NOOP("ParameterTable", "参数说明"),
                                               QT_TRANSLATE_NOOP("ParameterTable", "参数相关说明")};
    // The array only lets the translation tools collect both captions; at run time the Description
    // case translates m_descriptionCaption, which holds one of them.
    Q_UNUSED(descriptions);
    switch (section) {
    case Number: return QCoreApplication::translate("ParameterTable", "参数号");
    case Name: return QCoreApplication::translate("ParameterTable", "参数名称");
    case HexValue: return QCoreApplication::translate("ParameterTable", "参数HEX值");
    case ValueText: return QCoreApplication::translate("ParameterTable", "参数值");
    case OnList: return QStringLiteral("OnList");
    case OnGet: return QStringLiteral("OnGet");
    case OnSet: return QStringLiteral("OnSet");
    case Description: return QCoreApplication::translate("ParameterTable", m_descriptionCaption.toUtf8().constData());
    default: return {};
    }
}

void ParameterTable::appendRow(const ParameterRow &row)
{
    // first and last are both size(), announcing exactly one row appended at the end.
    beginInsertRows({}, size(), size());
    m_rows.append(row);
    endInsertRows();
}

void ParameterTable::clear()
{
    beginResetModel();
    m_rows.clear();
    // Provenance goes with the rows, so a reloaded list starts with every row at File.
    m_provenance.clear();
    endResetModel();
}

void ParameterTable::setHexValue(int index, const QString &hexValue)
{
    // Only a value that differs, ignoring letter case, drops the provenance: "HEX:0a1b" after
    // "HEX:0A1B" keeps the origin, while a new value makes the row File again, the default of a
    // missing entry.
    if (m_rows[index].hexValue.compare(hexValue, Qt::CaseInsensitive) != 0)
        m_provenance.remove(m_rows[index].number.toUpper());
    m_rows[index].hexValue = hexValue;
    rowChanged(index, HexValue);
}

void ParameterTable::setValueText(int index, const QString &text)
{
    m_rows[index].valueText = text;
    rowChanged(index, ValueText);
}

void ParameterTable::setOrigin(const QString &number, Origin origin, const QString &back)
{
    const int i = findRow(number);
    if (i < 0)
        return;
    // operator[] creates the entry when the row has none yet.
    Provenance &p = m_provenance[number.toUpper()];
    p.origin = origin;
    p.back = back;
    // Only File keeps the device text; a row confirmed as Kept, for example, forgets a value shown
    // beside an earlier pending edit.
    if (origin != Origin::File)
        p.deviceValue.clear();
    emit dataChanged(index(i, 0), index(i, ColumnCount - 1), {OriginRole, Qt::ToolTipRole});
}

ParameterTable::Origin ParameterTable::origin(int index) const
{
    // A number without an entry yields a default Provenance, whose origin is File.
    return m_provenance.value(m_rows[index].number.toUpper()).origin;
}

void ParameterTable::setDeviceValue(const QString &number, const QString &text)
{
    const int i = findRow(number);
    if (i < 0)
        return;
    m_provenance[number.toUpper()].deviceValue = text;
    emit dataChanged(index(i, 0), index(i, ColumnCount - 1), {Qt::ToolTipRole});
}

void ParameterTable::markDeviceValuesStale()
{
    bool changed = false;
    for (Provenance &p : m_provenance) {
        // changed is set if any entry had device text or an origin other than File or Stale; if
        // every entry was already File or Stale without text, no signal goes out.
        changed = changed || !p.deviceValue.isEmpty() || (p.origin != Origin::File && p.origin != Origin::Stale);
        p.deviceValue.clear(); // beside a pending edit too
        // File entries stay File, since the device never gave their values.
        if (p.origin != Origin::File)
            p.origin = Origin::Stale;
    }
    if (changed && size() > 0)
        emit dataChanged(index(0, 0), index(size() - 1, ColumnCount - 1), {OriginRole, Qt::ToolTipRole});
}

QString ParameterTable::toolTip(const ParameterRow &row) const
{
    // Copied by value; a row with no entry gets origin File and empty texts.
    const Provenance p = m_provenance.value(row.number.toUpper());
    auto tr = [](const char *text) { return QCoreApplication::translate("ParameterTable", text); };
    // A pending edit outranks any origin, and the device's value is shown only beside it.
    if (m_isPending && m_isPending(row.number))
        return p.deviceValue.isEmpty() ? tr("已修改，尚未写入设备")
                                       : tr("已修改，尚未写入设备；设备报告的值：%1").arg(p.deviceValue);
    switch (p.origin) {
    case Origin::Device: return tr("从设备读取");
    case Origin::Acknowledged: return tr("已写入，设备已确认");
    case Origin::Kept: return tr("已校验：读回与写入一致");
    case Origin::NotKept:
        return p.back.isEmpty() ? tr("校验失败：设备未报回") : tr("校验失败：读回 %1").arg(p.back);
    case Origin::NotVerifiable: return tr("已写入；此参数不从设备读取，无法校验");
    case Origin::Stale: return tr("设备先前的值：连接已断开，或设备已恢复出厂设置或复位，请重新读取");
    case Origin::File: break;
    }
    // Reached for File; isAskedFor separates rows a read can still fetch from rows numbered 0,
    // which no read asks for.
    return row.isAskedFor() ? tr("来自参数文件，尚未从设备读取") : tr("来自参数文件；此参数不从设备读取");
}

void ParameterTable::rowChanged(int index, int column)
{
    const QModelIndex at = this->index(index, column);
    emit dataChanged(at, at);
}

int ParameterTable::findRow(const QString &number) const
{
    for (int i = 0; i < size(); ++i)
        if (m_rows[i].number.compare(number, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int ParameterTable::findRowFromSecond(const QString &number) const
{
    const int n = size();
    // k runs from 1 to n, so i visits 1, 2, …, n-1 and then 0: with n = 3 the order is 1, 2, 0. An
    // empty table never enters the loop, so there is no modulo by zero.
    for (int k = 1; k <= n; ++k) {
        const int i = k % n;
        if (m_rows[i].number.compare(number, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int ParameterTable::findRowExact(const QString &number) const
{
    for (int i = 0; i < size(); ++i)
        if (m_rows[i].number == number)
            return i;
    return -1;
}

void ParameterTable::refreshStates()
{
    if (size() > 0)
        emit dataChanged(index(0, 0), index(size() - 1, ColumnCount - 1), {IsPendingRole});
}

bool ParameterTable::setRowValueText(const QString &number, const QString &text)
{
    const int i = findRowExact(number);
    if (i < 0)
        return false;
    setValueText(i, text);
    return true;
}

QString ParameterTable::rowValueText(const QString &number) const
{
    const int i = findRowExact(number);
    return i < 0 ? QString() : m_rows[i].valueText;
}
