/*
 * Start-up helpers of the main window. ApplySkin recolours the window and some of its children to
 * the button-face colour, then loads the skin's style sheet. The message-box title lives in a
 * file-level variable: it holds the whole product name until SetApplicationTitle replaces it with
 * the shortened form that ApplicationTitle returns. OpenHomePageByChance makes a one-in-a-hundred
 * draw through Desktop.
 */
#include "app/MainModule.h"

#include "app/Desktop.h"
#include "app/ErrorReport.h"
#include "convert/PathUtils.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QRadioButton>
#include <QWidget>

namespace pictavia {

namespace {
QString applicationTitle = QLatin1String(kProductName);

void paintBackground(QWidget& widget, const QColor& colour) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, colour);
    widget.setPalette(palette);
    widget.setAutoFillBackground(true);
}
} // namespace

void ApplySkin(QWidget& window, const QString& programFolder) {
    const QString skin = programFolder + QStringLiteral("/x/o.cjs");
    if (!FileExists(skin))
        return;
    const QColor buttonFace = QApplication::palette().color(QPalette::Button);
    paintBackground(window, buttonFace);
    for (QWidget* child : window.findChildren<QWidget*>()) {
        // Check boxes and labels are matched by class name through inherits() rather than by cast.
        if (qobject_cast<QRadioButton*>(child) || qobject_cast<QGroupBox*>(child) ||
            child->inherits("QCheckBox") || child->inherits("QLabel"))
            paintBackground(*child, buttonFace);
    }
    // The colours are already applied when a failed open throws Failure; only the style sheet is
    // then left unset.
    QFile file(skin);
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("Cannot load the skin %1: %2").arg(skin, file.errorString()));
    window.setStyleSheet(QString::fromUtf8(file.readAll()));
}

QString DeriveApplicationTitle(const QString& productName) {
    QString title = productName;
    // The do-while cuts at least once whenever there is a blank: "Image Batch Converter Tool"
    // becomes "Image Batch Converter" (21 characters) and stops, while "Pictavia" has no blank and
    // stays whole.
    do {
        const qsizetype blank = title.lastIndexOf(QLatin1Char(' '));
        if (blank < 0)
            break;
        title = title.left(blank);
    } while (title.size() > 40);
    return title;
}

void SetApplicationTitle() { applicationTitle = DeriveApplicationTitle(QLatin1String(kProductName)); }

QString ApplicationTitle() { return applicationTitle; }

void OpenHomePageByChance(Desktop& desktop) {
    // Desktop draws each value from 1 to 100 with equal chance, so the page opens on one start in
    // a hundred; a test double can answer 7 to force it.
    if (desktop.randomNumber(1, 100) == 7)
        desktop.openUrl(QUrl(QLatin1String(kHomePage)));
}

} // namespace pictavia
