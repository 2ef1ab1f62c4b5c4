/*
 * Builds and shows the error report and describes the exception being handled.
 * CurrentFailureDescription, Guard::handleFailure and LogEscapedFailure each rethrow the current
 * exception to sort it by type, so they must be called inside a catch block. Closing leaves a
 * guard without a report and is never logged.
 */
#include "ErrorReport.h"

#include "EventPump.h"

#include <QtGlobal>

namespace pictavia {

QString ErrorReportText(const QString& description, const QString& routinePath, int step) {
    return description + QStringLiteral("\r\n") + routinePath + QStringLiteral("at line ") +
           QString::number(step) + QStringLiteral("\r\r") +
           QStringLiteral("Please email screenshot of this message to ") +
           QLatin1String(kSupportEmail);
}

void ReportError(Desktop& desktop, QWidget* owner, const QString& routinePath, int step,
                 const QString& description) {
    desktop.showMessage(owner, ErrorReportText(description, routinePath, step),
                        QStringLiteral("Application Error"), MessageIcon::Warning,
                        MessageButtons::Ok);
}

QString CurrentFailureDescription() {
    try {
        // A bare throw with no exception being handled calls std::terminate.
        throw;
    } catch (const std::bad_alloc&) {
        // bad_alloc is caught ahead of std::exception, from which it derives.
        return QStringLiteral("Out of memory");
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown failure");
    }
}

void Guard::handleFailure() {
    try {
        throw;
    } catch (const Closing&) {
        throw;
    } catch (...) {
        ReportError(m_desktop, m_owner, m_routinePath, m_step, CurrentFailureDescription());
    }
    // The box ran a nested event loop: the window may have been closed meanwhile.
    ThrowIfClosing();
}

void LogEscapedFailure() noexcept {
    try {
        throw;
    } catch (const Closing&) {
    } catch (...) {
        // The inner try keeps the function noexcept: a throw while formatting or logging would
        // otherwise terminate the program.
        try {
            qWarning("pictavia: unhandled failure: %s", qPrintable(CurrentFailureDescription()));
        } catch (...) {
        }
    }
}

} // namespace pictavia
