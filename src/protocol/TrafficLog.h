#pragma once

#include "protocol/TrafficLine.h"

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>

#include <deque>

class OperationRunner;

// The lines of a log or dialogue window, for a view. New lines are taken
// together once per pass of the event loop; the oldest go when the log
// holds more than its line or character budget, so an endless stream costs
// the same per line and never more memory than the budget.
class TrafficLog : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { TimeColumn, TextColumn, HexColumn, ColumnCount };
    // DisplayRole gives a cell cut to what a row can show (laying out a
    // 3 000-character trace for every repaint held the window for tens of
    // milliseconds); FullTextRole the whole of it, for search, copy and
    // export.
    enum Role { KindRole = Qt::UserRole, BytesRole, TimeRole, FullTextRole };
    static constexpr int ShownCharacters = 200;

    struct Budget
    {
        int lines = 50000;
        qint64 characters = 8 * 1024 * 1024; // text and bytes together
    };

    explicit TrafficLog(QObject *parent = nullptr);
    TrafficLog(const Budget &budget, QObject *parent);

    // A log that also shows whatever an operation said by the time it ends.
    void follow(OperationRunner &operations);

    void add(const TrafficLine &line);
    void addText(const QString &text, TrafficKind kind = TrafficKind::Note);
    // Takes the lines added since the last pass now.
    void flush();
    void clear();

    const TrafficLine &line(int row) const { return m_lines[size_t(row)]; }
    // Every line's text, oldest first.
    QStringList texts() const;
    int lineCount() const { return int(m_lines.size()); }
    qint64 characters() const { return m_characters; }

    // A line as the views show it: control characters as \xNN escapes,
    // never as a line break.
    static QString shownText(const QString &text);
    static QString timeText(qint64 msecs);
    // A cell's whole text as shown.
    static QString cellText(const TrafficLine &line, int column);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

signals:
    // Rows were appended at the end (after the view's rowsInserted).
    void appended();

private:
    static qint64 weight(const TrafficLine &line) { return line.text.size() + line.bytes.size(); }
    void trim(qint64 incomingLines, qint64 incomingCharacters);

    Budget m_budget;
    std::deque<TrafficLine> m_lines;
    std::vector<TrafficLine> m_pending;
    qint64 m_characters = 0;
};

// Writes the lines a view shows (rows of `shown`, a TrafficLog or a view
// of one) to a file: a .csv file gets a header and one row a line (time,
// kind, text, hex; UTF-8 with a byte order mark), any other a text file with
// one line each, as the view shows it. Written whole or not at all; false
// with a message naming the file.
namespace trafficexport {
bool write(const QAbstractItemModel &shown, const QString &path, bool withTime, QString *error);
// One row as a line of text: time, text with control symbols, [hex].
QString shownLine(const QAbstractItemModel &shown, int row, bool withTime);
QString kindName(TrafficKind kind);
} // namespace trafficexport

// Shows the lines of the kinds switched on.
class TrafficFilter : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit TrafficFilter(QObject *parent = nullptr);

    void setKindShown(TrafficKind kind, bool shown);
    bool isKindShown(TrafficKind kind) const { return m_shown & (1u << int(kind)); }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    quint32 m_shown = ~0u;
};
