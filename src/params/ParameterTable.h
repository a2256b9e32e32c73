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
    // written, where its value came from.
    enum Role { IsHeaderRole = Qt::UserRole + 1, IsPendingRole, OriginRole };
    // Where a row's value came from, as far as the device connected now is
    // concerned. A new value for the row makes it the file's again until
    // its source says otherwise; an edit is pending on top of it.
    enum class Origin {
        File,          // loaded (or typed): the device was not asked
        Device,        // read from the device on this connection
        Acknowledged,  // written, and the device acknowledged it
        Kept,          // written, then read back the same
        NotKept,       // written, then read back otherwise or not reported
        NotVerifiable, // written, and no read asks for the row ("0000")
        Stale,         // the device's once, but the connection ended, or the
                       // device restored its defaults or reset since
    };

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
    // Where the value of row `number` came from (`back`: the device's
    // "HEX:..." of a row read back otherwise).
    void setOrigin(const QString &number, Origin origin, const QString &back = {});
    Origin origin(int index) const;
    // What the device reported for a row while the user's edit of it was
    // pending: shown beside the edit; forgotten when the row changes.
    void setDeviceValue(const QString &number, const QString &text);
    // Every value the device gave or took is no longer known to be its own.
    void markDeviceValuesStale();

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
    struct Provenance
    {
        Origin origin = Origin::File;
        QString back;        // the read-back value of a row not kept
        QString deviceValue; // the device's text beside a pending edit
    };
    QHash<QString, Provenance> m_provenance; // by number, upper case
    QString toolTip(const ParameterRow &row) const;
    std::function<bool(const QString &)> m_isPending;
};
