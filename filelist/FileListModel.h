// The rows of the file list: one path text per row, in conversion order.
// Columns are added by start-up; the list shows one, "PNG File(s)".
#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <QVector>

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
    void removeEntry(int position);
    void clearEntries();

private:
    QStringList m_columns;
    QVector<QString> m_rows;
};

} // namespace pictavia
