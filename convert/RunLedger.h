// What one conversion run has done, so that no row is converted twice.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstddef>
#include <unordered_map>
#include <unordered_set>

namespace pictavia {

// What one run has done, so that no row is converted twice and no result
// it wrote is replaced by another row's. A row repeats an earlier one when it
// would make the same result from the same file: files are told apart by
// device and inode (two spellings of one path meet), results by their
// folder's device and inode and their name; either by its path text where it
// cannot be examined. A link listed under its own name makes a result of its
// own. Every check costs a few hash look-ups, whatever the number of rows.
class RunLedger {
  public:
    enum class Verdict {
        Convert,        // go ahead
        SameSource,     // an earlier row had this file and this result: skip it quietly
        ResultTaken,    // the destination holds a result of this run: not written
        ReplacesSource, // the result would replace the source itself: not written
    };
    RunLedger();
    RunLedger(const RunLedger&) = delete;
    RunLedger& operator=(const RunLedger&) = delete;

    // Decides for a row, and remembers the row so that a repeat of it is
    // skipped. earlierSource names the source of the result in the way, for
    // ResultTaken.
    Verdict check(const QString& source, const QString& destination, QString* earlierSource);
    void resultWritten(const QString& destination, const QString& source);
    // The source of the result this run wrote at destination, or "" when it
    // wrote none there: asked again just before a result is copied out, as
    // rows converted at once may meet at one destination.
    QString writtenFrom(const QString& destination) const;
    // How many times two keys were compared in full so far: a bound on the
    // ledger's work that tests can read.
    std::size_t keyComparisons() const { return m_comparisons; }

  private:
    // The source of the result written at the place resultId or as the file
    // existing, or null.
    const QString* earlierResult(const QByteArray& resultId, const QByteArray& existing) const;

    struct KeyHash {
        std::size_t operator()(const QByteArray& key) const noexcept { return qHash(key); }
    };
    struct CountedEqual {
        std::size_t* count;
        bool operator()(const QByteArray& a, const QByteArray& b) const {
            ++*count;
            return a == b;
        }
    };
    std::size_t m_comparisons = 0;
    // Source and result of every row decided, joined.
    std::unordered_set<QByteArray, KeyHash, CountedEqual> m_rows;
    // A result written (by its place, and by its file) -> its source.
    std::unordered_map<QByteArray, QString, KeyHash, CountedEqual> m_results;
};

} // namespace pictavia
