#pragma once

#include "params/ParameterRow.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QVector>

#include <functional>

// A parameter list: the rows of the main or the interface parameter list,
// with the eight columns a row has. Views show only some of them.
class ParameterTable : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { Number, Name, HexValue, ValueText, OnList, OnGet, OnSet, Description, ColumnCount };
    // Row states the views draw: a header row, a row edited and not yet
    // written.
    enum Role { IsHeaderRole = Qt::UserRole + 1, IsPendingRole, ReadBackRole };
    // What the device said when a written row was read back; a new value
    // for the row forgets it.
    enum ReadBack { NotReadBack, ReadBackEqual, ReadBackDiffers };

    explicit ParameterTable(const QString &descriptionCaption = QStringLiteral("参数说明"),
                            QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    int size() const { return int(m_rows.size()); }
    const ParameterRow &row(int index) const { return m_rows[index]; }
    void appendRow(const ParameterRow &row);
    void clear();
    void setHexValue(int index, const QString &hexValue);
    void setValueText(int index, const QString &text);
    // Marks the row `number` as read back (`back`: the device's "HEX:...").
    void setReadBack(const QString &number, ReadBack state, const QString &back);
    ReadBack readBack(int index) const;

    // Tells the table which rows are pending; refresh when that changes.
    void setPendingCheck(std::function<bool(const QString &)> check) { m_isPending = std::move(check); }
    void refreshStates();

    // The value text of the first row whose number is exactly `number`.
    bool setRowValueText(const QString &number, const QString &text);
    QString rowValueText(const QString &number) const;

    // First row whose number equals `number`, letter case ignored; -1 if none.
    int findRow(const QString &number) const;
    // The same, but the search starts at the second row and wraps round to
    // the first, as the parameter write looks rows up.
    int findRowFromSecond(const QString &number) const;
    // First row whose number equals `number` exactly; -1 if none.
    int findRowExact(const QString &number) const;

private:
    void rowChanged(int index, int column);

    QString m_descriptionCaption;
    QVector<ParameterRow> m_rows;
    struct ReadBackMark
    {
        ReadBack state;
        QString back;
    };
    QHash<QString, ReadBackMark> m_readBack; // by number, upper case
    std::function<bool(const QString &)> m_isPending;
};
