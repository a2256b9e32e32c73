#include "params/ParameterTable.h"

#include <QCoreApplication>

ParameterTable::ParameterTable(const QString &descriptionCaption, QObject *parent)
    : QAbstractTableModel(parent), m_descriptionCaption(descriptionCaption)
{
}

int ParameterTable::rowCount(const QModelIndex &parent) const
{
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
    if (role == IsPendingRole)
        return !r.isHeader() && m_isPending && m_isPending(r.number);
    if (role == ReadBackRole)
        return int(readBack(index.row()));
    if (role == Qt::ToolTipRole && readBack(index.row()) != NotReadBack) {
        const ReadBackMark mark = m_readBack.value(r.number.toUpper());
        if (mark.state == ReadBackEqual)
            return QCoreApplication::translate("ParameterTable", "已校验：读回与写入一致");
        return mark.back.isEmpty() ? QCoreApplication::translate("ParameterTable", "校验失败：设备未报回")
                                   : QCoreApplication::translate("ParameterTable", "校验失败：读回 %1").arg(mark.back);
    }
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
    beginInsertRows({}, size(), size());
    m_rows.append(row);
    endInsertRows();
}

void ParameterTable::clear()
{
    beginResetModel();
    m_rows.clear();
    m_readBack.clear();
    endResetModel();
}

void ParameterTable::setHexValue(int index, const QString &hexValue)
{
    if (m_rows[index].hexValue.compare(hexValue, Qt::CaseInsensitive) != 0)
        m_readBack.remove(m_rows[index].number.toUpper());
    m_rows[index].hexValue = hexValue;
    rowChanged(index, HexValue);
}

void ParameterTable::setValueText(int index, const QString &text)
{
    m_rows[index].valueText = text;
    rowChanged(index, ValueText);
}

void ParameterTable::setReadBack(const QString &number, ReadBack state, const QString &back)
{
    const int i = findRow(number);
    if (i < 0)
        return;
    m_readBack.insert(number.toUpper(), {state, back});
    emit dataChanged(index(i, 0), index(i, ColumnCount - 1), {ReadBackRole, Qt::ToolTipRole});
}

ParameterTable::ReadBack ParameterTable::readBack(int index) const
{
    return m_rows[index].isHeader() ? NotReadBack : m_readBack.value(m_rows[index].number.toUpper(), {NotReadBack, {}}).state;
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
