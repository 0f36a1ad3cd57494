// The exchange table over the store: one row per exchange the filter lets through, its cells
// made when the view asks for them, so a million rows cost their records and one index each.
#pragma once

#include "monitor/core/ExchangeStore.h"

#include <QAbstractTableModel>

#include <cstdint>
#include <vector>

class ExchangeTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Time, Source, Port, Command, Reply, Status, RoundTrip, EndedBy, ColumnCount };

    explicit ExchangeTableModel(ExchangeStore& store, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The store grew: rows for the new records the filter lets through.
    void TakeNewRecords();
    // The store was cleared.
    void Reset();
    // A new filter: the rows are chosen again.
    void SetFilter(RowFilter filter);
    bool filtered() const { return !filter_.PassesAll(); }
    std::size_t RecordOfRow(int row) const;
    // The statistics of the rows shown (the store's own when no filter is set).
    LiveStatistics& ShownStatistics();

    // The text of a cell as shown, for copying and the CSV export.
    QString CellText(std::size_t record, int column) const;

private:
    ExchangeStore& store_;
    RowFilter filter_;
    std::vector<std::uint32_t> rows_; // the records shown when filtered
    std::size_t seen_ = 0;            // records of the store looked at
    LiveStatistics shown_;
};

// The command as the operation log shows it: control bytes by name.
QString RenderedCommand(const std::string& utf8);
