#include "RunLedger.h"

#include "PathUtils.h"

#include <sys/stat.h>

namespace pictavia {

namespace {

QByteArray statKey(const struct stat& info) {
    return QByteArray::number(quint64(info.st_dev)) + ':' +
           QByteArray::number(quint64(info.st_ino));
}

// A file's identity: its device and inode, or its path when it cannot be
// examined. Empty for an empty path.
QByteArray fileKey(const QString& path, bool orPath = true) {
    if (path.isEmpty())
        return {};
    const QByteArray native = NativePath(path);
    struct stat info;
    if (::stat(native.constData(), &info) == 0)
        return 'i' + statKey(info);
    return orPath ? 'p' + native : QByteArray();
}

// A result's place: its folder's device and inode with its name, or its path
// when the folder cannot be examined. Known before the result exists, and
// the same for every spelling of the folder.
QByteArray resultKey(const QString& destination) {
    if (destination.isEmpty())
        return {};
    struct stat info;
    if (::stat(NativePath(GetFolderPart(destination)).constData(), &info) == 0)
        return 'd' + statKey(info) + '/' + NativePath(GetFileNamePart(destination));
    return 'p' + NativePath(destination);
}

} // namespace

RunLedger::RunLedger()
    : m_rows(0, KeyHash{}, CountedEqual{&m_comparisons}),
      m_results(0, KeyHash{}, CountedEqual{&m_comparisons}) {}

RunLedger::Verdict RunLedger::check(const QString& source, const QString& destination,
                                    QString* earlierSource) {
    const QByteArray sourceId = fileKey(source);
    const QByteArray resultId = resultKey(destination);
    // The source's length first keeps the joined pair unambiguous.
    if (!m_rows.insert(QByteArray::number(sourceId.size()) + ':' + sourceId + resultId).second)
        return Verdict::SameSource;
    if (destination.isEmpty())
        return Verdict::Convert;
    const QByteArray existing = fileKey(destination, false);
    if (destination == source || (!existing.isEmpty() && existing == sourceId))
        return Verdict::ReplacesSource;
    if (const QString* earlier = earlierResult(resultId, existing)) {
        if (earlierSource)
            *earlierSource = *earlier;
        return Verdict::ResultTaken;
    }
    return Verdict::Convert;
}

const QString* RunLedger::earlierResult(const QByteArray& resultId,
                                        const QByteArray& existing) const {
    auto earlier = m_results.find(resultId);
    if (earlier == m_results.end() && !existing.isEmpty())
        earlier = m_results.find(existing); // another name of a result written
    return earlier == m_results.end() ? nullptr : &earlier->second;
}

QString RunLedger::writtenFrom(const QString& destination) const {
    if (destination.isEmpty())
        return {};
    const QString* earlier = earlierResult(resultKey(destination), fileKey(destination, false));
    return earlier ? *earlier : QString();
}

void RunLedger::resultWritten(const QString& destination, const QString& source) {
    m_results.insert_or_assign(resultKey(destination), source);
    if (const QByteArray written = fileKey(destination, false); !written.isEmpty())
        m_results.insert_or_assign(written, source);
}

} // namespace pictavia
