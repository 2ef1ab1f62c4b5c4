#include "FileListModel.h"

#include "ErrorReport.h"

namespace pictavia {

int FileListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int FileListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.column() != 0 || index.row() >= m_rows.size())
        return {};
    if (role == Qt::DisplayRole)
        return m_rows[index.row()];
    return {};
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < m_columns.size())
        return m_columns[section];
    return {};
}

void FileListModel::addColumn(const QString& caption) {
    beginInsertColumns({}, int(m_columns.size()), int(m_columns.size()));
    m_columns.append(caption);
    endInsertColumns();
}

QString FileListModel::entryText(int position) const {
    if (position < 1 || position > m_rows.size())
        throw Failure(QStringLiteral("Index out of bounds: the list has no row %1").arg(position));
    return m_rows[position - 1];
}

void FileListModel::AddListEntry(const QString& text) {
    const int row = int(m_rows.size());
    beginInsertRows({}, row, row);
    m_rows.append(text);
    endInsertRows();
}

} // namespace pictavia

namespace pictavia {

void FileListModel::AddListEntries(const QStringList& texts) {
    if (texts.isEmpty())
        return;
    const int first = int(m_rows.size());
    beginInsertRows({}, first, first + int(texts.size()) - 1);
    m_rows.append(texts);
    endInsertRows();
}

bool FileListModel::ListContainsPath(const QString& text) const { return m_rows.contains(text); }

void FileListModel::setEntryText(int position, const QString& text) {
    entryText(position); // throws for a row that does not exist
    m_rows[position - 1] = text;
    const QModelIndex changed = index(position - 1, 0);
    emit dataChanged(changed, changed, {Qt::DisplayRole});
}

void FileListModel::removeEntry(int position) {
    entryText(position);
    beginRemoveRows({}, position - 1, position - 1);
    m_rows.remove(position - 1);
    endRemoveRows();
}

void FileListModel::clearEntries() {
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

} // namespace pictavia
