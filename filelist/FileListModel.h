// The rows of the file list: one path text per row, in conversion order.
// Columns are added by start-up; the list shows one, "PNG File(s)".
#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <QVector>

#include <vector>

namespace pictavia {

class FileListModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void addColumn(const QString& caption);
    void setColumnCaption(int section, const QString& caption);

    // The number of rows, and the text of row position (1 to count).
    int count() const { return int(m_rows.size()); }
    QString entryText(int position) const;
    // Appends one row holding exactly the text; tests nothing.
    void AddListEntry(const QString& text);
    // Appends many rows at once (one insertion for the view to lay out).
    void AddListEntries(const QStringList& texts);
    // Whether some row holds exactly this text (case-sensitive).
    bool ListContainsPath(const QString& text) const;
    void setEntryText(int position, const QString& text);
    // Two rows change places, each keeping whether a run has taken it.
    void swapEntries(int first, int second);
    void removeEntry(int position);
    void clearEntries();

    // A conversion run takes the rows one at a time, each once, always the
    // first row in the list's order as it stands that it has not taken yet:
    // rows moved during the run are met in their new order, rows added are
    // met too.
    void forgetTakenRows();
    // The position of that row, now marked as taken; 0 when every row is.
    int takeNextRow();

  private:
    QStringList m_columns;
    QVector<QString> m_rows;
    std::vector<bool> m_taken;      // beside m_rows
    std::size_t m_firstUntaken = 0; // no row above it is untaken
};

} // namespace pictavia
