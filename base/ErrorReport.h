// The one error report, and the guard that guarded routines run their steps in.
//
// A failure is a C++ exception. A guarded routine runs each numbered line in
// its guard: guard.step(n, action) for a plain action or a call, and
// guard.test(n, condition) for the test of an "if". When the line throws, the
// guard shows the report with the routine's path and the line's number, and
// the routine resumes:
//   - after a failed action or call, with the next action (the next step());
//   - after a failed test, with the action that the test guards (test() then
//     answers true).
// Closing passes through every guard unreported, so the routine unwinds.
#pragma once

#include "Desktop.h"

#include <QString>

#include <stdexcept>
#include <utility>

class QWidget;

namespace pictavia {

// An unexpected failure, described in words the report can show.
class Failure : public std::runtime_error {
  public:
    explicit Failure(const QString& description) : std::runtime_error(description.toStdString()) {}
};

inline constexpr char kSupportEmail[] = "support@quillmere.example";

// The report text: description, CR LF, routine path, "at line ", step, CR CR,
// and the request to e-mail a screenshot.
QString ErrorReportText(const QString& description, const QString& routinePath, int step);

// Shows the report in a warning box titled "Application Error" and returns
// when the user has closed it.
void ReportError(Desktop& desktop, QWidget* owner, const QString& routinePath, int step,
                 const QString& description);

class Guard {
  public:
    Guard(Desktop& desktop, QWidget* owner, QString routinePath)
        : m_desktop(desktop), m_owner(owner), m_routinePath(std::move(routinePath)) {}

    template <class Action> void step(int number, Action&& action) {
        m_step = number;
        try {
            std::forward<Action>(action)();
        } catch (...) {
            handleFailure();
        }
    }

    template <class Condition> bool test(int number, Condition&& condition) {
        m_step = number;
        try {
            return bool(std::forward<Condition>(condition)());
        } catch (...) {
            handleFailure();
            return true;
        }
    }

  private:
    // Called inside a catch handler: reports the exception being handled.
    void handleFailure();

    Desktop& m_desktop;
    QWidget* m_owner;
    QString m_routinePath;
    int m_step = 0;
};

// The description of the exception being handled (call inside a catch block).
QString CurrentFailureDescription();

// Logs the exception being handled as one that escaped a slot (call inside a
// catch block); Closing is not logged.
void LogEscapedFailure() noexcept;

// Runs a slot or event handler so that nothing it throws crosses Qt's event
// loop: Closing ends it quietly, anything else is logged and dropped.
template <class Handler> void CatchAll(Handler&& handler) noexcept {
    try {
        std::forward<Handler>(handler)();
    } catch (...) {
        LogEscapedFailure();
    }
}

} // namespace pictavia
