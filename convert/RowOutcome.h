// How one row of a conversion run ended.
#pragma once

#include <QString>

#include <utility>

namespace pictavia {

// How one row ended: the one value the run's summary reads.
struct RowOutcome {
    enum class Kind {
        Converted, // its result is written (or on its way to the disk)
        Duplicate, // it repeats an earlier row: skipped quietly, not counted
        Refused,   // its result would replace its source or another row's result
        Failed,    // it was tried and produced no result
    };
    Kind kind = Kind::Converted;
    QString reason; // why, for Refused and Failed

    static RowOutcome converted() { return {Kind::Converted, {}}; }
    static RowOutcome duplicate() { return {Kind::Duplicate, {}}; }
    static RowOutcome refused(QString why) { return {Kind::Refused, std::move(why)}; }
    static RowOutcome failed(QString why) { return {Kind::Failed, std::move(why)}; }

    // Whether the row counts among the files of the summary.
    bool counted() const { return kind != Kind::Duplicate; }
    // Whether the row is listed among the files not converted.
    bool notConverted() const { return kind == Kind::Refused || kind == Kind::Failed; }
};

} // namespace pictavia
