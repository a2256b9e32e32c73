/*
 * Keeps the session's traffic log as a table model with time, text and hex columns. Lines arrive
 * through add() and wait in a pending batch, which a queued call, or the runner going idle, moves
 * into the rows under a line and character budget; old rows are dropped in blocks. data() shortens
 * display cells but serves whole cells for export and raw text for editing. TrafficFilter hides
 * rows by kind through a bit mask. trafficexport writes the rows of any such model, filtered or
 * not, as plain text or CSV.
 */
#include "protocol/TrafficLog.h"

#include "link/HexCodec.h"
#include "link/OperationRunner.h"
#include "link/TrafficText.h"

#include <QCoreApplication>
#include <QSaveFile>

#include <QDateTime>


TrafficLog::TrafficLog(QObject *parent) : TrafficLog(Budget{}, parent) {}

TrafficLog::TrafficLog(const Budget &budget, QObject *parent) : QAbstractTableModel(parent), m_budget(budget)
{
    // Registered so TrafficLine can be delivered through queued connections.
    qRegisterMetaType<TrafficLine>();
}

void TrafficLog::follow(OperationRunner &operations)
{
    // A second moment to flush, besides the queued call add() makes: whenever the runner reports
    // it is no longer busy.
    connect(&operations, &OperationRunner::busyChanged, this, [this](bool busy) {
        if (!busy)
            flush();
    });
}

// Only the first line of a batch queues a flush. A burst added before control returns to the event
// loop therefore becomes a single row insertion. A zero timestamp is replaced with the time of
// adding.
void TrafficLog::add(const TrafficLine &line)
{
    m_pending.push_back(line);
    if (m_pending.back().msecs == 0)
        m_pending.back().msecs = QDateTime::currentMSecsSinceEpoch();
    if (m_pending.size() == 1)
        QMetaObject::invokeMethod(this, &TrafficLog::flush, Qt::QueuedConnection);
}

void TrafficLog::addText(const QString &text, TrafficKind kind)
{
    add(TrafficLine{0, kind, text, {}});
}

// Walking back from the newest pending line, it admits lines while the line budget has room and
// their weight fits the character budget. The newest line is admitted even if it alone is heavier
// than that budget. Example: with a budget of 5 lines and 8 pending lines that fit, only the last
// 5 are kept. trim() then removes old rows before the insert.
void TrafficLog::flush()
{
    if (m_pending.empty())
        return;
    std::vector<TrafficLine> incoming;
    // Swapped out before any model signal, so a line added from a slot during the insert starts a
    // new batch and queues its own flush.
    incoming.swap(m_pending);
    // A batch larger than the whole budget keeps only its newest lines.
    qint64 characters = 0;
    size_t first = incoming.size();
    while (first > 0 && int(incoming.size() - first) < m_budget.lines
           && (characters + weight(incoming[first - 1]) <= m_budget.characters || first == incoming.size())) {
        characters += weight(incoming[first - 1]);
        --first;
    }
    trim(qint64(incoming.size() - first), characters);
    const int row = int(m_lines.size());
    beginInsertRows({}, row, row + int(incoming.size() - first) - 1);
    for (size_t i = first; i < incoming.size(); ++i)
        m_lines.push_back(std::move(incoming[i]));
    m_characters += characters;
    endInsertRows();
    emit appended();
}

// Pending lines are dropped too, so a flush already queued finds nothing to insert.
void TrafficLog::clear()
{
    beginResetModel();
    m_lines.clear();
    m_pending.clear();
    m_characters = 0;
    endResetModel();
}

// Drops rows from the front until old plus incoming fit within the budget less a tenth. Example:
// with a budget of 1000 lines, 1000 rows and 1 incoming line, rows go until 899 remain, so 101 are
// dropped at once.
void TrafficLog::trim(qint64 incomingLines, qint64 incomingCharacters)
{
    // The oldest lines go in a block of at least a tenth of the budget, so
    // that a full log does not drop a line at every append.
    qint64 lines = qint64(m_lines.size());
    qint64 characters = m_characters;
    size_t drop = 0;
    const auto over = [&] {
        return lines + incomingLines > m_budget.lines || characters + incomingCharacters > m_budget.characters;
    };
    if (!over())
        return;
    const qint64 slackLines = m_budget.lines / 10;
    const qint64 slackCharacters = m_budget.characters / 10;
    // Bounded by the existing rows, so a batch that alone fills the budget empties the log without
    // reading past its end.
    while (drop < m_lines.size()
           && (over() || lines + incomingLines > m_budget.lines - slackLines
               || characters + incomingCharacters > m_budget.characters - slackCharacters)) {
        characters -= weight(m_lines[drop]);
        --lines;
        ++drop;
    }
    if (drop == 0)
        return;
    beginRemoveRows({}, 0, int(drop) - 1);
    m_lines.erase(m_lines.begin(), m_lines.begin() + qsizetype(drop));
    // The new character total is stored between the begin and end of the removal, together with
    // the erased rows.
    m_characters = characters;
    endRemoveRows();
}

QString TrafficLog::shownText(const QString &text)
{
    // Escapes rather than symbols: every font has the digits, not every
    // font the control pictures.
    return traffictext::escapeControls(text, true);
}

QStringList TrafficLog::texts() const
{
    // Only committed rows, each with its raw text; lines still pending are not included.
    QStringList all;
    all.reserve(qsizetype(m_lines.size()));
    for (const TrafficLine &l : m_lines)
        all << l.text;
    return all;
}

QString TrafficLog::timeText(qint64 msecs)
{
    // Time of day with milliseconds in local time; the date is not shown.
    return QDateTime::fromMSecsSinceEpoch(msecs).time().toString(QStringLiteral("HH:mm:ss.zzz"));
}

int TrafficLog::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_lines.size());
}

int TrafficLog::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

// DisplayRole is shortened. FullTextRole gives the whole cell, for export. EditRole gives the text
// column as stored, unescaped, for the editor. The other roles expose the line's kind, bytes and
// timestamp.
QVariant TrafficLog::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_lines.size()))
        return {};
    const TrafficLine &l = m_lines[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole: {
        // Cut before the escapes and hex are made: a long line costs no
        // more than a short one.
        TrafficLine cut{l.msecs, l.kind, l.text.left(ShownCharacters), l.bytes.left(ShownCharacters / 3)};
        QString shown = cellText(cut, index.column());
        // The ellipsis marks a cell longer than the limit and also any input that was cut, even
        // when escaping made the result shorter.
        if (shown.size() > ShownCharacters || cut.text.size() < l.text.size() || cut.bytes.size() < l.bytes.size())
            shown = shown.left(ShownCharacters) + QChar(0x2026); // …
        return shown;
    }
    case FullTextRole:
        return cellText(l, index.column());
    case Qt::EditRole:
        return index.column() == TextColumn ? l.text : cellText(l, index.column());
    case KindRole:
        return int(l.kind);
    case BytesRole:
        return l.bytes;
    case TimeRole:
        return l.msecs;
    }
    return {};
}

QString TrafficLog::cellText(const TrafficLine &l, int column)
{
    switch (column) {
    case TimeColumn:
        return timeText(l.msecs);
    case TextColumn:
        return shownText(l.text);
    case HexColumn:
        // Only data lines fill the hex column; frames, results and notes leave it empty.
        return l.isData() ? hex::bytesToTraceText(l.bytes) : QString();
    }
    return {};
}

QVariant TrafficLog::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case TimeColumn:
        return tr("时间");
    case TextColumn:
        return tr("内容");
    case HexColumn:
        return tr("十六进制");
    }
    return {};
}

Qt::ItemFlags TrafficLog::flags(const QModelIndex &index) const
{
    // The text stays editable as in a memo: a note typed over a line.
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.column() == TextColumn)
        f |= Qt::ItemIsEditable;
    return f;
}

bool TrafficLog::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Only the text column's edit role is accepted.
    if (role != Qt::EditRole || index.column() != TextColumn || index.row() >= int(m_lines.size()))
        return false;
    TrafficLine &l = m_lines[size_t(index.row())];
    // The running total moves by the change in text length, so later budget checks see the edited
    // line.
    m_characters += value.toString().size() - l.text.size();
    l.text = value.toString();
    emit dataChanged(index, index);
    return true;
}

TrafficFilter::TrafficFilter(QObject *parent) : QSortFilterProxyModel(parent) {}

void TrafficFilter::setKindShown(TrafficKind kind, bool shown)
{
    // One bit per kind in m_shown; an unchanged mask skips the re-filter.
    const quint32 bit = 1u << int(kind);
    const quint32 next = shown ? m_shown | bit : m_shown & ~bit;
    if (next == m_shown)
        return;
    m_shown = next;
    invalidateRowsFilter();
}

bool TrafficFilter::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    // The cast requires the source model to be a TrafficLog.
    const auto *log = static_cast<const TrafficLog *>(sourceModel());
    return m_shown & (1u << int(log->line(sourceRow).kind));
}

namespace trafficexport {

QString kindName(TrafficKind kind)
{
    switch (kind) {
    case TrafficKind::SentFrame:
        return QCoreApplication::translate("TrafficLog", "下行帧");
    case TrafficKind::ReceivedFrame:
        return QCoreApplication::translate("TrafficLog", "上行帧");
    case TrafficKind::Result:
        return QCoreApplication::translate("TrafficLog", "结果");
    case TrafficKind::RtuReading:
        return QCoreApplication::translate("TrafficLog", "RTU读数");
    case TrafficKind::DataSent:
        return QCoreApplication::translate("TrafficLog", "发送数据");
    case TrafficKind::DataReceived:
        return QCoreApplication::translate("TrafficLog", "收到数据");
    case TrafficKind::Note:
        break;
    }
    // Note, and any value outside the enum, get this name.
    return QCoreApplication::translate("TrafficLog", "提示");
}

// The time is added only on request. The hex text is appended in brackets only when it is
// non-empty after trimming, which means only on data lines.
QString shownLine(const QAbstractItemModel &shown, int row, bool withTime)
{
    auto cell = [&shown, row](int column) { return shown.index(row, column).data(TrafficLog::FullTextRole).toString(); };
    QString line = withTime ? cell(TrafficLog::TimeColumn) + QLatin1Char(' ') : QString();
    line += cell(TrafficLog::TextColumn);
    const QString hexText = cell(TrafficLog::HexColumn).trimmed();
    if (!hexText.isEmpty())
        line += QStringLiteral("  [") + hexText + QLatin1Char(']');
    return line;
}

// Builds the whole file in memory. A path ending in .csv, in any case, gets a header row, CRLF
// endings and a UTF-8 byte order mark; any other path gets shownLine() text with LF endings.
// QSaveFile replaces the target only on commit, so a failed write leaves an existing file in
// place. error is written on failure, so it must point to a string.
bool write(const QAbstractItemModel &shown, const QString &path, bool withTime, QString *error)
{
    const bool csv = path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive);
    QString text;
    if (csv)
        text = QCoreApplication::translate("TrafficLog", "时间,类型,内容,十六进制") + QStringLiteral("\r\n");
    auto cell = [&shown](int row, int column) { return shown.index(row, column).data(TrafficLog::FullTextRole).toString(); };
    for (int row = 0; row < shown.rowCount(); ++row) {
        const QString time = cell(row, TrafficLog::TimeColumn);
        // The stored text, escaped here for CSV and quoted as a cell, rather than its display
        // form.
        const QString line = shown.index(row, TrafficLog::TextColumn).data(Qt::EditRole).toString();
        const QString hexText = cell(row, TrafficLog::HexColumn);
        if (csv) {
            // Column 0 is enough, since KindRole gives the same kind for every column.
            const auto kind = TrafficKind(shown.index(row, 0).data(TrafficLog::KindRole).toInt());
            text += QStringList{time, kindName(kind), traffictext::csvCell(traffictext::escapeControls(line)), hexText}
                        .join(QLatin1Char(','))
                    + QStringLiteral("\r\n");
        } else {
            text += shownLine(shown, row, withTime) + QLatin1Char('\n');
        }
    }
    QSaveFile file(path);
    QByteArray bytes = csv ? QByteArray("\xEF\xBB\xBF") : QByteArray();
    bytes += text.toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *error = QCoreApplication::translate("TrafficLog", "无法写入 %1：%2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace trafficexport
