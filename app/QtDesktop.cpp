#include "QtDesktop.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QSpacerItem>

#include <algorithm>

namespace pictavia {

namespace {

// Room for a title bar's buttons (minimise, maximise, close) on either side
// of a centred title: decorations drawn by the program itself, as Qt's own on
// a Wayland compositor without server-side ones, centre the title over the
// whole bar and cut it off at the buttons.
constexpr int kTitleBarButtonsWidth = 100;

// A message box shows its whole title and offers no minimise or maximise
// button (where the decoration heeds the window's hints).
void FitTitleBar(QMessageBox& box) {
    box.setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                       Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    QFont decorationFont = box.font();
    decorationFont.setPixelSize(14); // what Qt's own decoration draws titles in
    const int title = std::max(QFontMetrics(box.font()).horizontalAdvance(box.windowTitle()),
                               QFontMetrics(decorationFont).horizontalAdvance(box.windowTitle()));
    const int width = title + 2 * kTitleBarButtonsWidth;
    // The box makes itself as wide as its layout's least width: one more row
    // that wide widens it. Added last, as setting the icon or a text lays the
    // box out afresh.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(
            new QSpacerItem(width - box.contentsMargins().left() - box.contentsMargins().right() -
                                grid->contentsMargins().left() - grid->contentsMargins().right(),
                            0, QSizePolicy::Minimum, QSizePolicy::Fixed),
            grid->rowCount(), 0, 1, grid->columnCount());
}

} // namespace

MessageAnswer QtDesktop::showMessage(QWidget* owner, const QString& text, const QString& title,
                                     MessageIcon icon, MessageButtons buttons,
                                     const QString& details) {
    QMessageBox::Icon boxIcon = QMessageBox::NoIcon;
    switch (icon) {
    case MessageIcon::None:
        break;
    case MessageIcon::Warning:
        boxIcon = QMessageBox::Warning;
        break;
    case MessageIcon::Question:
        boxIcon = QMessageBox::Question;
        break;
    case MessageIcon::Information:
        boxIcon = QMessageBox::Information;
        break;
    }
    QMessageBox box(boxIcon, title, DisplayText(text), QMessageBox::NoButton, owner);
    box.setTextFormat(Qt::PlainText);
    if (!details.isEmpty())
        box.setDetailedText(DisplayText(details));
    if (buttons == MessageButtons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
        FitTitleBar(box);
        return box.exec() == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    FitTitleBar(box);
    box.exec();
    return MessageAnswer::Ok;
}

QStringList QtDesktop::chooseFiles(QWidget* owner, const QString& title,
                                   const QString& nameFilter) {
    return QFileDialog::getOpenFileNames(owner, title, QString(), nameFilter);
}

QString QtDesktop::chooseFolder(QWidget* owner, const QString& title,
                                const QString& initialFolder) {
    // A folder that no longer exists opens the dialog where it opens by default.
    const QString start = QDir(initialFolder).exists() ? initialFolder : QString();
    return QFileDialog::getExistingDirectory(owner, title, start);
}

void QtDesktop::openUrl(const QUrl& url) {
    QDesktopServices::openUrl(url);
}

int QtDesktop::randomNumber(int low, int high) {
    // The global generator is seeded by the system at start, which stands in
    // for seeding from the time of day.
    return int(QRandomGenerator::global()->bounded(low, high + 1));
}

} // namespace pictavia
