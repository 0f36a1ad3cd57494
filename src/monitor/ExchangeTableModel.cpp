/*
 * Presents the records of an ExchangeStore as a flat, read-only table. Without a filter a row
 * number is the record's index and seen_ is the row count; with one, rows_ maps each row to its
 * record index and shown_ gathers the statistics of the passing records. New records in the store
 * become rows only when TakeNewRecords is called, which announces them to the views. CellText
 * makes the text of a cell, and data picks from it by role.
 */
#include "monitor/ExchangeTableModel.h"

#include "terminal/CommandLineEditor.h"
#include "terminal/ExchangeLog.h"
#include "terminal/Framing.h"
#include "terminal/OperationLog.h"

#include <QBrush>
#include <QColor>
#include <QFont>

namespace {

struct StatusLook {
    std::string_view name;
    QColor background;
};
// Quiet colours a line of text reads well on; ok stays white so the others stand out.
const StatusLook kStatusLooks[] = {
    {"ok", QColor(0xe8, 0xf6, 0xe8)},
    {"timeout", QColor(0xff, 0xe9, 0xc7)},
    {"no-data", QColor(0xff, 0xdc, 0xdc)},
    {"overflow", QColor(0xff, 0xdc, 0xdc)},
    {"comm-error", QColor(0xff, 0xc8, 0xc8)},
    {"aborted", QColor(0xe6, 0xe6, 0xe6)},
    {"expect-failed", QColor(0xf0, 0xdc, 0xff)},
};

// Looks the colour up by the status's log name. A status without a row in the table gets the same
// red as comm-error, so it still stands out.
QColor StatusColour(const MonitorRecord& record) {
    if (record.malformed) {
        return QColor(0xd8, 0xd8, 0xd8);
    }
    const std::string_view name = ExchangeStatusName(record.status);
    for (const StatusLook& look : kStatusLooks) {
        if (look.name == name) {
            return look.background;
        }
    }
    return QColor(0xff, 0xc8, 0xc8);
}

// Indexed by column number, so the order here has to follow the model's column constants.
const char* const kHeaders[ExchangeTableModel::ColumnCount] = {
    "Time", "Source", "Port", "Command", "Reply", "Status", "Round trip (ms)", "Ended by",
};

} // namespace

QString RenderedCommand(const std::string& utf8) {
    return QString::fromLatin1(RenderControlChars(Utf8ToLatin1(utf8)));
}

// Keeps only a reference, so the store must outlive the model.
ExchangeTableModel::ExchangeTableModel(ExchangeStore& store, QObject* parent)
    : QAbstractTableModel(parent), store_(store) {}

// Counts the records announced so far, not those in the store: views must not meet a row before
// beginInsertRows has named it. A valid parent has no rows, as a table has no children.
int ExchangeTableModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) {
        return 0;
    }
    return static_cast<int>(filtered() ? rows_.size() : seen_);
}

int ExchangeTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

// The row must be below rowCount(); nothing is checked here.
std::size_t ExchangeTableModel::RecordOfRow(int row) const {
    return filtered() ? rows_[static_cast<std::size_t>(row)] : static_cast<std::size_t>(row);
}

QString ExchangeTableModel::CellText(std::size_t index, int column) const {
    const MonitorRecord& record = store_.record(index);
    const TextPool& pool = store_.pool();
    // A malformed record shows only its time, its text in the Reply column and the status; the
    // other cells stay empty.
    if (record.malformed) {
        switch (column) {
        case Time:
            return QString::fromStdString(LocalTimeText(record.timeMs));
        case Reply:
            return QString::fromUtf8(record.ReplyText().data(),
                                     static_cast<qsizetype>(record.ReplyText().size()));
        case Status:
            return QStringLiteral("malformed");
        default:
            return {};
        }
    }
    switch (column) {
    case Time:
        return QString::fromStdString(LocalTimeText(record.timeMs));
    case Source:
        return QString::fromLatin1(SourceName(record.source));
    case Port:
        return QString::fromStdString(pool.Port(record));
    case Command:
        return RenderedCommand(pool.Command(record));
    case Reply: {
        QString text = QString::fromUtf8(record.ReplyText().data(),
                                         static_cast<qsizetype>(record.ReplyText().size()));
        // Keeps a reply of several lines on one table line, with a visible mark where each line
        // feed was.
        text.replace(QLatin1Char('\n'), QStringLiteral(" \u23ce "));
        return text;
    }
    case Status:
        return QString::fromLatin1(ExchangeStatusName(record.status));
    case RoundTrip:
        // A negative time means that none was measured and leaves the cell empty. Otherwise
        // microseconds become milliseconds with three decimals: 5230 shows as 5.230.
        return record.roundTripUs < 0
                   ? QString()
                   : QString::number(static_cast<double>(record.roundTripUs) / 1000.0, 'f', 3);
    case EndedBy:
        return QString::fromLatin1(ReplyEndName(record.replyEnd));
    default:
        return {};
    }
}

QVariant ExchangeTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const std::size_t record = RecordOfRow(index.row());
    switch (role) {
    case Qt::DisplayRole:
        // The time of day with its milliseconds; the date in the tooltip, copies and exports.
        if (index.column() == Time) {
            // Drops the first 11 characters, the date and its separator, so this depends on the
            // layout LocalTimeText gives.
            return CellText(record, Time).mid(11);
        }
        return CellText(record, index.column());
    case Qt::ToolTipRole:
        if (index.column() == Reply || index.column() == Command || index.column() == Time) {
            return CellText(record, index.column());
        }
        return {};
    case Qt::BackgroundRole:
        if (index.column() == Status) {
            return QBrush(StatusColour(store_.record(record)));
        }
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == RoundTrip) {
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        }
        return {};
    case Qt::FontRole:
        if (store_.record(record).malformed) {
            QFont font;
            font.setItalic(true);
            return font;
        }
        return {};
    default:
        return {};
    }
}

QVariant ExchangeTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) {
        return {};
    }
    if (orientation == Qt::Horizontal && section >= 0 && section < ColumnCount) {
        return QString::fromLatin1(kHeaders[section]);
    }
    if (orientation == Qt::Vertical) {
        // Numbers the record, not the row: under a filter, a first row that shows record index 41
        // is headed 42, and the number stays the same when the filter changes.
        return QString::number(RecordOfRow(section) + 1);
    }
    return {};
}

// Call after the store has grown. With seen_ at 5 and a store of 8 records, an unfiltered table
// announces rows 5 to 7; a filtered one tests records 5 to 7 and appends those that pass.
void ExchangeTableModel::TakeNewRecords() {
    const std::size_t size = store_.size();
    if (size <= seen_) {
        return;
    }
    if (!filtered()) {
        beginInsertRows({}, static_cast<int>(seen_), static_cast<int>(size - 1));
        seen_ = size;
        endInsertRows();
        return;
    }
    std::vector<std::uint32_t> added;
    for (std::size_t i = seen_; i < size; ++i) {
        if (filter_.Passes(store_.record(i), store_.pool())) {
            added.push_back(static_cast<std::uint32_t>(i));
            shown_.Add(store_.record(i));
        }
    }
    // Moves on even when no record passed, so that none is tested or counted twice.
    seen_ = size;
    if (added.empty()) {
        return;
    }
    // New rows go at the end, which keeps rows_ in ascending record order and the existing row
    // numbers valid.
    const int first = static_cast<int>(rows_.size());
    beginInsertRows({}, first, first + static_cast<int>(added.size()) - 1);
    rows_.insert(rows_.end(), added.begin(), added.end());
    endInsertRows();
}

// Forgets the rows but keeps the filter. With seen_ back at 0, the next TakeNewRecords reads the
// store from its first record. It is needed once the store has been emptied, since a size not
// above seen_ counts as nothing new.
void ExchangeTableModel::Reset() {
    beginResetModel();
    rows_.clear();
    seen_ = 0;
    shown_.Clear();
    endResetModel();
}

// Tests the whole store again, including records TakeNewRecords has not fetched yet; seen_ is set
// to the full size so that they are not added a second time.
void ExchangeTableModel::SetFilter(RowFilter filter) {
    beginResetModel();
    filter_ = std::move(filter);
    rows_.clear();
    shown_.Clear();
    seen_ = store_.size();
    if (filtered()) {
        for (std::size_t i = 0; i < seen_; ++i) {
            if (filter_.Passes(store_.record(i), store_.pool())) {
                rows_.push_back(static_cast<std::uint32_t>(i));
                shown_.Add(store_.record(i));
            }
        }
    }
    endResetModel();
}

// Which object the reference names depends on the filter, so ask again after SetFilter.
LiveStatistics& ExchangeTableModel::ShownStatistics() {
    return filtered() ? shown_ : store_.statistics();
}
