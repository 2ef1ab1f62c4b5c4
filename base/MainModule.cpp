/*
 * Holds the application title, which is the whole product name until SetApplicationTitle derives
 * it, and opens the home page on a chance draw.
 */
#include "MainModule.h"

#include "Desktop.h"
#include "ErrorReport.h"
#include "PathUtils.h"

#include <QUrl>

namespace pictavia {

namespace {
QString applicationTitle = QLatin1String(kProductName);
} // namespace

QString DeriveApplicationTitle(const QString& productName) {
    QString title = productName;
    // The body runs before the length test, so even a short name with a blank is cut: "Foo Bar"
    // gives "Foo".
    do {
        const qsizetype blank = title.lastIndexOf(QLatin1Char(' '));
        if (blank < 0)
            break;
        title = title.left(blank);
    } while (title.size() > 40);
    return title;
}

void SetApplicationTitle() {
    applicationTitle = DeriveApplicationTitle(QLatin1String(kProductName));
}

QString ApplicationTitle() {
    return applicationTitle;
}

void OpenHomePageByChance(Desktop& desktop) {
    if (desktop.randomNumber(1, 100) == 7)
        desktop.openUrl(QUrl(QLatin1String(kHomePage)));
}

} // namespace pictavia
