/*
 * Applies the optional skin. When the file exists, the window and its radio buttons, group boxes,
 * check boxes and labels take the application's button colour as background and its button-text
 * colour for text. The file's contents then become the window's style sheet; without the file
 * nothing changes.
 */
#include "Skin.h"

#include "ErrorReport.h"
#include "PathUtils.h"

#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QRadioButton>
#include <QWidget>

namespace pictavia {

namespace {
// The background and, with it, the text that goes on it.
void paintBackground(QWidget& widget, const QColor& colour, const QColor& text) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, colour);
    // Setting the text colour with the background keeps text drawn on these widgets in the colour
    // that goes with the button face.
    palette.setColor(QPalette::WindowText, text);
    widget.setPalette(palette);
    widget.setAutoFillBackground(true);
}
} // namespace

void ApplySkin(QWidget& window, const QString& programFolder) {
    const QString skin = programFolder + QStringLiteral("/x/o.cjs");
    if (!FileExists(skin))
        return;
    const QColor buttonFace = QApplication::palette().color(QPalette::Button);
    const QColor buttonText = QApplication::palette().color(QPalette::ButtonText);
    paintBackground(window, buttonFace, buttonText);
    // findChildren searches recursively, so widgets nested inside group boxes are recoloured too.
    for (QWidget* child : window.findChildren<QWidget*>()) {
        if (qobject_cast<QRadioButton*>(child) || qobject_cast<QGroupBox*>(child) ||
            child->inherits("QCheckBox") || child->inherits("QLabel"))
            paintBackground(*child, buttonFace, buttonText);
    }
    QFile file(skin);
    // The colours are already applied when a failed open throws Failure; only the style sheet is
    // then left unset.
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("Cannot load the skin %1: %2").arg(skin, file.errorString()));
    // The skin is read as UTF-8.
    window.setStyleSheet(QString::fromUtf8(file.readAll()));
}

} // namespace pictavia
