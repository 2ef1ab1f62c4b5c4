/*
 * Keeps the list's path texts in m_rows, with one m_taken flag per row beside them, and shows them
 * to Qt views as a flat table whose only data is column 0's display text. Public positions are
 * 1-based, and entryText's bounds check also guards every editing method. A conversion run walks
 * the rows through takeNextRow. m_firstUntaken is the point where its search starts; swaps lower
 * it and removals reset it, so rows that are moved or added are still met.
 */
#include "FileListModel.h"

#include "ErrorReport.h"
#include "PathUtils.h"

#include <algorithm>

namespace pictavia {

int FileListModel::rowCount(const QModelIndex& parent) const {
    // Rows have no children, so any valid parent yields 0.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int FileListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.column() != 0 || index.row() >= m_rows.size())
        return {};
    // The row keeps its exact text; only the displayed form goes through ReadablePath.
    if (role == Qt::DisplayRole)
        return ReadablePath(m_rows[index.row()]);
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

void FileListModel::setColumnCaption(int section, const QString& caption) {
    if (section < 0 || section >= m_columns.size())
        return;
    m_columns[section] = caption;
    emit headerDataChanged(Qt::Horizontal, section, section);
}

QString FileListModel::entryText(int position) const {
    // Positions run from 1 to count; 0 or count+1 throws instead of reading outside m_rows.
    if (position < 1 || position > m_rows.size())
        throw Failure(QStringLiteral("Index out of bounds: the list has no row %1").arg(position));
    return m_rows[position - 1];
}

void FileListModel::AddListEntry(const QString& text) {
    const int row = int(m_rows.size());
    beginInsertRows({}, row, row);
    m_rows.append(text);
    // m_taken grows in step with m_rows so that each row has one flag; a new row starts untaken,
    // so a running conversion still meets it.
    m_taken.push_back(false);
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
    // resize fills every new flag with false.
    m_taken.resize(m_rows.size(), false);
    endInsertRows();
}

bool FileListModel::ListContainsPath(const QString& text) const {
    return m_rows.contains(text);
}

void FileListModel::setEntryText(int position, const QString& text) {
    entryText(position); // throws for a row that does not exist
    m_rows[position - 1] = text;
    const QModelIndex changed = index(position - 1, 0);
    emit dataChanged(changed, changed, {Qt::DisplayRole});
}

void FileListModel::swapEntries(int first, int second) {
    entryText(first);
    entryText(second);
    // Example: with positions 1 to 3 taken and m_firstUntaken at 3, swapping positions 1 and 5 (5
    // untaken) leaves index 0 untaken, so the bound drops to 0 and the next take returns position
    // 1.
    const std::size_t a = std::size_t(first - 1), b = std::size_t(second - 1);
    std::swap(m_rows[qsizetype(a)], m_rows[qsizetype(b)]);
    // vector<bool> hands out proxy references, so the two flags are swapped through a local copy.
    const bool takenA = m_taken[a];
    m_taken[a] = m_taken[b];
    m_taken[b] = takenA;
    // An untaken row moved up is met next.
    for (std::size_t row : {a, b})
        if (!m_taken[row])
            m_firstUntaken = std::min(m_firstUntaken, row);
    for (std::size_t row : {a, b}) {
        const QModelIndex changed = index(int(row), 0);
        emit dataChanged(changed, changed, {Qt::DisplayRole});
    }
}

void FileListModel::removeEntry(int position) {
    entryText(position);
    beginRemoveRows({}, position - 1, position - 1);
    m_rows.remove(position - 1);
    m_taken.erase(m_taken.begin() + (position - 1));
    // Indexes after the removed row shift down by one, so the search restarts at the top and
    // takeNextRow skips the taken rows again.
    m_firstUntaken = 0;
    endRemoveRows();
}

void FileListModel::clearEntries() {
    beginResetModel();
    m_rows.clear();
    m_taken.clear();
    m_firstUntaken = 0;
    endResetModel();
}

void FileListModel::forgetTakenRows() {
    // Starts a new run in which every row is untaken again.
    std::fill(m_taken.begin(), m_taken.end(), false);
    m_firstUntaken = 0;
}

int FileListModel::takeNextRow() {
    // Example: flags [true, true, false] with the bound at 0 stop at index 2, which is marked and
    // returned as position 3; a further call returns 0 until a row is added or untaken.
    while (m_firstUntaken < m_taken.size() && m_taken[m_firstUntaken])
        ++m_firstUntaken;
    if (m_firstUntaken == m_taken.size())
        return 0;
    m_taken[m_firstUntaken] = true;
    return int(m_firstUntaken + 1);
}

} // namespace pictavia
