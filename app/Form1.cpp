/*
 * Builds and runs the program's window. The constructor sets up the generated widgets, the file
 * list model, the fixed look, the event filters and the signal handlers. Form_Load then fills the
 * controls from the settings as a sequence of numbered guard steps. Every handler runs inside
 * CatchAll, and each button's work runs in a Guard carrying that routine's path. The pointer shape
 * is kept in m_mousePointer, with the list's own cursor remembered apart so the hourglass can
 * cover both and give each back. The window also serves the conversion run, handing it the list
 * rows, the choices and the progress bar.
 */
#include "Form1.h"

#include "Accessibility.h"
#include "AddFolder.h"
#include "Compressions.h"
#include "Desktop.h"
#include "ErrorReport.h"
#include "EventPump.h"
#include "FileCommands.h"
#include "FileListModel.h"
#include "MainModule.h"
#include "OptionButton.h"
#include "PathUtils.h"
#include "ProgressBar.h"
#include "Samples.h"
#include "Settings.h"
#include "Skin.h"
#include "Termination.h"
#include "ui_Form1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>

namespace pictavia {

namespace {

// The routine paths carried by the guards of Form_Load and PushButton7_Click. The other buttons
// spell theirs out where they build their guard.
const QString kLoadPath = QStringLiteral("in Pictavia2021/08/31.Form1.Form_Load ");
const QString kHelpPath = QStringLiteral("in Pictavia2021/08/31.Form1.PushButton7_Click ");

// 7000 twips at 15 twips a pixel.
constexpr int kColumnWidth = 467;

// Six sizes from the resources, so whoever draws the icon can take the size nearest to what it
// needs.
QIcon applicationIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/pictavia/icons/pictavia-%1.png").arg(size),
                     QSize(size, size));
    return icon;
}

} // namespace

// The model is parented to the window, which deletes it. m_run gets the window twice, once as its
// RunInputs and once as its RunView. setupUi has to come first, since the later steps reach the
// widgets it creates.
Form1::Form1(Desktop& desktop, QString programFolder, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::Form1>()), m_desktop(desktop),
      m_programFolder(std::move(programFolder)), m_fileList(new FileListModel(this)),
      m_run(desktop, this, *this, *this) {
    InstallAccessibility();
    ui->setupUi(this);
    ui->ListView1->setModel(m_fileList);
    setUpLook();
    connectHandlers();
    // Run once here so that Option1 is the Tab stop while neither option is checked yet. The
    // toggled handler keeps it right after that.
    updateOptionFocus();
}

Form1::~Form1() = default;

void Form1::setUpLook() {
    // The centring in showEvent works from this fixed size. The flags leave out a maximise button.
    setFixedSize(536, 538);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);

    // Wherever the window fixes a background it fixes the text on it too, so
    // it stays readable under any colour scheme, dark ones included.
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    setPalette(white);
    setAutoFillBackground(true);

    // All seven buttons share one bold 11.25-point Arial on white.
    QFont buttonFont(QStringLiteral("Arial"));
    buttonFont.setPointSizeF(11.25);
    buttonFont.setBold(true);
    for (QPushButton* button : {ui->PushButton1, ui->PushButton2, ui->PushButton3, ui->PushButton4,
                                ui->PushButton5, ui->PushButton6, ui->PushButton7}) {
        button->setFont(buttonFont);
        QPalette p = button->palette();
        p.setColor(QPalette::Button, Qt::white);
        p.setColor(QPalette::ButtonText, Qt::black);
        button->setPalette(p);
    }

    // The options sit on the window's fixed white: their marks take it too.
    for (QWidget* option :
         {static_cast<QWidget*>(ui->Option1), static_cast<QWidget*>(ui->Option2)}) {
        QPalette p = option->palette();
        for (QPalette::ColorRole role : {QPalette::Base, QPalette::Button})
            p.setColor(role, Qt::white);
        for (QPalette::ColorRole role :
             {QPalette::Text, QPalette::ButtonText, QPalette::WindowText})
            p.setColor(role, Qt::black);
        option->setPalette(p);
    }

    QPalette bar = ui->ProgressBar1->palette();
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base})
        bar.setColor(role, Qt::white);
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText})
        bar.setColor(role, Qt::black);
    ui->ProgressBar1->setPalette(bar);
    ui->ProgressBar1->setFont(QApplication::font());

    QTreeView* list = ui->ListView1;
    followDesktopColours(*list);
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);
    list->setSortingEnabled(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setDragEnabled(false);
    list->setDragDropMode(QAbstractItemView::NoDragDrop);
    list->setAcceptDrops(true); // files and folders from outside; rows never leave
    list->viewport()->setAcceptDrops(true);
    list->setAutoScroll(false);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->header()->setStretchLastSection(false);
    list->header()->setSectionsMovable(false);
    list->header()->setSectionResizeMode(QHeaderView::Interactive);

    // Every control reports pointer moves, and none hands them on to its
    // container: the pointer rule is decided by the control under the pointer.
    setMouseTracking(true);
    // findChildren runs only once, here, so a widget created later gets neither the tracking nor
    // the attribute.
    for (QWidget* child : findChildren<QWidget*>()) {
        child->setMouseTracking(true);
        child->setAttribute(Qt::WA_NoMousePropagation);
    }
    // eventFilter passes the list and its viewport to listEvent. For the other widgets it handles
    // pointer moves and Return or Enter.
    for (QWidget* watched :
         {static_cast<QWidget*>(ui->PushButton1), static_cast<QWidget*>(ui->PushButton2),
          static_cast<QWidget*>(ui->PushButton3), static_cast<QWidget*>(ui->PushButton4),
          static_cast<QWidget*>(ui->PushButton5), static_cast<QWidget*>(ui->PushButton6),
          static_cast<QWidget*>(ui->PushButton7), static_cast<QWidget*>(ui->Frame1),
          static_cast<QWidget*>(ui->Frame3), static_cast<QWidget*>(ui->Frame4),
          static_cast<QWidget*>(ui->Text2), list->viewport(), static_cast<QWidget*>(list)})
        watched->installEventFilter(this);
    // The whole list counts as the list: its header and its scroll bars too.
    list->header()->viewport()->installEventFilter(this);
    // Only the scroll bars that exist at this point get the filter.
    for (QScrollBar* bar : list->findChildren<QScrollBar*>())
        bar->installEventFilter(this);
    CommonDialog1.MaxFileSize = 30000;
}

void Form1::followDesktopColours(QWidget& widget) {
    // The window's white is for the window and what sits on it; the list, its
    // header, its scroll bars and the corner between them all take the
    // desktop's colours, so they never mix the two.
    QPalette palette = widget.palette();
    // Only Window and WindowText are taken from the application palette, for each of the three
    // groups. The widget's other roles stay as they were.
    const QPalette desktop = QApplication::palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        for (QPalette::ColorRole role : {QPalette::Window, QPalette::WindowText})
            palette.setColor(group, role, desktop.color(group, role));
    widget.setPalette(palette);
}

void Form1::connectHandlers() {
    // Turns a member function into a slot that runs it inside CatchAll. An exception from a
    // handler is then handed to CatchAll instead of leaving through Qt's signal dispatch.
    auto handler = [this](void (Form1::*method)()) {
        return [this, method] { CatchAll([&] { (this->*method)(); }); };
    };
    connect(ui->Combo1, &QComboBox::currentIndexChanged, this, handler(&Form1::Combo1_Click));
    // activated fires when the user picks an entry, even the current one. currentIndexChanged also
    // fires for changes made in code. One change by the user can therefore write the same setting
    // twice.
    connect(ui->Combo1, &QComboBox::activated, this, handler(&Form1::Combo1_Click));
    connect(ui->Text2, &QLineEdit::textChanged, this, handler(&Form1::Text2_Change));
    connect(ui->PushButton7, &QPushButton::clicked, this, handler(&Form1::PushButton7_Click));
    connect(ui->PushButton1, &QPushButton::clicked, this, handler(&Form1::PushButton1_Click));
    connect(ui->PushButton2, &QPushButton::clicked, this, handler(&Form1::PushButton2_Click));
    connect(ui->PushButton3, &QPushButton::clicked, this, handler(&Form1::PushButton3_Click));
    connect(ui->PushButton4, &QPushButton::clicked, this, handler(&Form1::PushButton4_Click));
    connect(ui->PushButton5, &QPushButton::clicked, this, handler(&Form1::PushButton5_Click));
    connect(ui->PushButton6, &QPushButton::clicked, this, handler(&Form1::PushButton6_Click));
    // pressed runs on the button press over a row, before any release.
    connect(ui->ListView1, &QAbstractItemView::pressed, this,
            [this](const QModelIndex& item) { CatchAll([&] { ListView1_ItemClick(item); }); });
    for (OptionButton* option : {ui->Option1, ui->Option2}) {
        // toggled fires for checking and unchecking alike, so the Tab stop is worked out again
        // either way. Only the option that became checked runs Option_Click.
        connect(option, &QAbstractButton::toggled, this, [this, option](bool chosen) {
            CatchAll([&] {
                updateOptionFocus();
                if (chosen)
                    Option_Click(option);
            });
        });
    }
}

void Form1::Form_Load() {
    // Each step and test carries its number to the guard, along with kLoadPath. test gives back
    // the condition it evaluates.
    Guard guard(m_desktop, this, kLoadPath);
    guard.step(100, [&] { ApplySkin(*this, m_programFolder); });
    guard.step(102, [&] { setWindowTitle(QLatin1String(kProductName)); });
    guard.step(102, [&] { setWindowIcon(applicationIcon()); });
    guard.step(102, [&] { SetApplicationTitle(); });
    // The custom pointer is loaded only when its file is in the program folder.
    if (guard.test(104,
                   [&] { return PathExists(m_programFolder + QStringLiteral("/HAND-M.CUR")); }))
        guard.step(106, [&] { loadHandCursor(); });
    guard.step(108, [&] { OpenHomePageByChance(m_desktop); });
    // A settings file that is not a regular file is left unopened (reading a
    // FIFO would hang the start); the user is told so, once.
    guard.step(110, [&] {
        const QString problem = SettingsFileProblem();
        if (!problem.isEmpty())
            m_desktop.showMessage(this, problem, ApplicationTitle(), MessageIcon::Warning,
                                  MessageButtons::Ok);
    });
    // Recorded afresh too when the program has moved away from the samples it
    // recorded (run from a build tree once, then installed).
    if (guard.test(110, [&] {
            return ReadSetting(Setting::Snapshot).isEmpty() || RecordedSamplesAreGone();
        }))
        guard.step(110, [&] { BuildSampleList(m_programFolder); });
    // Runs BuildSampleList a second time only if the snapshot is still empty after the step above.
    if (guard.test(130, [&] { return ReadSetting(Setting::Snapshot).isEmpty(); }))
        guard.step(130, [&] { BuildSampleList(m_programFolder); });
    guard.step(132, [&] { m_fileList->addColumn(QStringLiteral("PNG File(s)")); });
    guard.step(134, [&] { ui->ListView1->header()->resizeSection(0, kColumnWidth); });
    guard.step(136, [&] {
        const QString desktop = GetDesktopPath();
        ui->Text2->setText(ReadSetting(Setting::Text2, desktop));
    });
    // The steps are numbered 138, 140, 142 and so on, one for each entry. The QSignalBlocker keeps
    // currentIndexChanged from reaching Combo1_Click, so filling the list never overwrites the
    // saved index.
    for (int entry = 0; entry < int(kCompressions.size()); ++entry) {
        guard.step(138 + 2 * entry, [&] {
            // A drop-down list has no selection after its entries are added.
            const QSignalBlocker quiet(ui->Combo1);
            const std::string_view caption = kCompressions[entry].caption;
            ui->Combo1->addItem(QString::fromLatin1(caption.data(), qsizetype(caption.size())));
            ui->Combo1->setCurrentIndex(-1);
        });
    }
    guard.step(156, [&] {
        // -1 is accepted and leaves no entry chosen. An index past the end throws, such as 5 for a
        // list of 3. This setCurrentIndex is not blocked, so when it changes the index,
        // Combo1_Click writes the same value back.
        const int index = SettingToWholeNumber(ReadSetting(Setting::Combo1));
        if (index < -1 || index >= ui->Combo1->count())
            throw Failure(
                QStringLiteral("Invalid property value: the compression list has no entry %1")
                    .arg(index));
        ui->Combo1->setCurrentIndex(index);
    });
    // setChecked(true) runs Option_Click through toggled, which clears the other option and
    // rewrites both settings. With both saved as true, Option1 is checked first and then cleared
    // by Option2's check. Only Option2 ends up checked, and Option1 is saved as false.
    guard.step(158,
               [&] { ui->Option1->setChecked(SettingToBoolean(ReadSetting(Setting::Option1))); });
    guard.step(160,
               [&] { ui->Option2->setChecked(SettingToBoolean(ReadSetting(Setting::Option2))); });
    // Needed because setChecked(false) on an unchecked option emits nothing. With neither option
    // chosen, Option_Click would never set Frame4.
    if (guard.test(162, [&] { return ui->Option1->isChecked(); }))
        guard.step(164, [&] { ui->Frame4->setEnabled(true); });
    else
        guard.step(166, [&] { ui->Frame4->setEnabled(false); });
}

void Form1::closeOnTerminationSignals() {
    // close() goes through closeEvent, so a signal ends the program as the close button does.
    OnTerminationSignals(this, [this] { close(); });
}

void Form1::loadHandCursor() {
    QFile file(m_programFolder + QStringLiteral("/HAND-M.CUR"));
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(
            QStringLiteral("Cannot read %1: %2").arg(file.fileName(), file.errorString()));
    const QByteArray bytes = file.readAll();
    QPixmap image;
    // The 14-byte minimum keeps word(10) and word(12) inside the data they read, bytes 10 to 13.
    // Bytes 05 00 02 00 there give the hot spot (5, 2).
    if (bytes.size() < 14 || !image.loadFromData(bytes, "ICO"))
        throw Failure(QStringLiteral("Invalid picture: %1").arg(file.fileName()));
    // Qt reads the cursor's image but not its hot spot, which the file keeps
    // as two little-endian 16-bit numbers at bytes 10 to 13.
    auto word = [&](int at) { return int(quint8(bytes[at])) | int(quint8(bytes[at + 1])) << 8; };
    m_handCursor = QCursor(image, word(10), word(12));
    m_hasHandCursor = true;
    // Shows the new image at once if the custom pointer was already chosen before the file was
    // read.
    if (m_mousePointer == CustomPointer)
        setMousePointer(CustomPointer);
}

void Form1::setMousePointer(int pointer) {
    m_mousePointer = pointer;
    // Text2 and the list's viewport carry cursors of their own. Both get the hourglass too, or
    // they would keep the I-beam and the list pointer.
    if (pointer == Hourglass) {
        setCursor(Qt::WaitCursor);
        ui->Text2->setCursor(Qt::WaitCursor);
        ui->ListView1->viewport()->setCursor(Qt::WaitCursor);
        return;
    }
    // The custom pointer falls back to the arrow while no image has been loaded.
    if (pointer == CustomPointer && m_hasHandCursor)
        setCursor(m_handCursor);
    else
        setCursor(Qt::ArrowCursor);
    ui->Text2->setCursor(Qt::IBeamCursor);
    // Gives the list back the cursor that setListPointer remembered, even one set during the
    // hourglass.
    ui->ListView1->viewport()->setCursor(m_listCursor);
}

void Form1::setListPointer(const QCursor& cursor) {
    // Always remembered, but applied at once only when no hourglass shows. Otherwise
    // setMousePointer applies it once the hourglass ends.
    m_listCursor = cursor;
    if (m_mousePointer != Hourglass)
        ui->ListView1->viewport()->setCursor(cursor);
}

// Neither this nor pointerToHand ever ends the hourglass. Only a direct setMousePointer call does.
void Form1::pointerToDefault() {
    if (m_mousePointer != Hourglass)
        setMousePointer(DefaultPointer);
}

void Form1::pointerToHand() {
    if (m_mousePointer != Hourglass)
        setMousePointer(CustomPointer);
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->ListView1 || watched == ui->ListView1->viewport()) {
        bool consumed = false;
        // If listEvent throws, consumed stays false and the event goes on to the default handling.
        CatchAll([&] { consumed = listEvent(watched, event); });
        return consumed || QWidget::eventFilter(watched, event);
    }
    if (event->type() == QEvent::MouseMove) {
        CatchAll([&] {
            // Buttons show the hand. Any other watched widget shows the default pointer: frames,
            // Text2, the header and the scroll bars.
            if (qobject_cast<QPushButton*>(watched))
                pointerToHand();
            else
                pointerToDefault();
        });
    }
    // Return or Enter presses the focused button, as Space does.
    if (event->type() == QEvent::KeyPress) {
        auto* button = qobject_cast<QPushButton*>(watched);
        const int key = static_cast<QKeyEvent*>(event)->key();
        // A disabled button ignores the key. Returning true keeps the key from reaching the button
        // after the click.
        if (button && button->isEnabled() && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            button->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Form1::mouseMoveEvent(QMouseEvent* event) {
    // Runs only for moves over the window's own background, since every child stops its moves from
    // reaching here.
    CatchAll([&] { pointerToDefault(); });
    event->accept();
}

void Form1::closeEvent(QCloseEvent* event) {
    // Ends the program at once: long routines see the flag after their next
    // yield and unwind; every event loop, nested ones included, returns.
    SetClosing();
    event->accept();
    QCoreApplication::quit();
}

void Form1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Centres the window only the first time it is shown. Without a screen it is skipped and tried
    // again at the next show. With an available area of 1920×1040 at the origin, the centre (959,
    // 519) less (268, 269) puts the window at (691, 250).
    if (m_centred || !screen())
        return;
    m_centred = true;
    const QRect area = screen()->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
}

void Form1::Combo1_Click() {
    // Saves -1 when no entry is chosen.
    WriteSetting(Setting::Combo1, QString::number(ui->Combo1->currentIndex()));
}

void Form1::Option_Click(OptionButton* chosen) {
    // The options are not auto-exclusive, so the exclusion is kept here. Unchecking the other
    // option comes back through toggled with chosen false, which only updates the Tab stop.
    OptionButton* other = chosen == ui->Option1 ? ui->Option2 : ui->Option1;
    other->setChecked(false);
    WriteSetting(Setting::Option1, BooleanText(ui->Option1->isChecked()));
    WriteSetting(Setting::Option2, BooleanText(ui->Option2->isChecked()));
    // The folder frame is usable only while saving to a folder is chosen.
    ui->Frame4->setEnabled(ui->Option1->isChecked());
}

void Form1::updateOptionFocus() {
    // The pair is one stop for Tab, as a radio group is: the chosen option,
    // or the first while neither is chosen. The arrow keys reach the other.
    const bool neither = !ui->Option1->isChecked() && !ui->Option2->isChecked();
    for (OptionButton* option : {ui->Option1, ui->Option2}) {
        const bool stop = option->isChecked() || (neither && option == ui->Option1);
        option->setFocusPolicy(stop ? Qt::StrongFocus : Qt::ClickFocus);
    }
}

void Form1::Text2_Change() {
    // Every change is written, including setText from Form_Load and PushButton6_Click.
    WriteSetting(Setting::Text2, ui->Text2->text());
}

void Form1::PushButton7_Click() {
    Guard guard(m_desktop, this, kHelpPath);
    guard.step(100, [&] {
        m_desktop.showMessage(this,
                              QStringLiteral("Questions? Please contact Team Quillmere at ") +
                                  QLatin1String(kSupportPage),
                              ApplicationTitle(), MessageIcon::None, MessageButtons::Ok);
    });
}

// The buttons that fill the list, start the run and choose the output
// folder: each runs its work in a guard that carries its routine path.

void Form1::PushButton1_Click() {
    Guard guard(m_desktop, this, QStringLiteral("in Pictavia2021/08/31.Form1.PushButton1_Click "));
    AddFilesFromDialog(guard, m_desktop, this, CommonDialog1, *m_fileList);
}

void Form1::PushButton2_Click() {
    Guard guard(m_desktop, this, QStringLiteral("in Pictavia2021/08/31.Form1.PushButton2_Click "));
    m_run.run(guard);
}

void Form1::PushButton3_Click() {
    Guard guard(m_desktop, this, QStringLiteral("in Pictavia2021/08/31.Form1.PushButton3_Click "));
    AddAllFilesInFolder(guard, m_desktop, this, *m_fileList,
                        [this](int pointer) { setMousePointer(pointer); });
}

void Form1::PushButton4_Click() {
    Guard guard(m_desktop, this, QStringLiteral("in Pictavia2021/08/31.Form1.PushButton4_Click "));
    guard.step(100, [&] {
        // The list is not cleared while the hourglass shows or a run is converting.
        if (!isBusy() && !isConverting())
            m_fileList->clearEntries();
    });
}

void Form1::PushButton5_Click() {
    Guard guard(m_desktop, this, QStringLiteral("in Pictavia2021/08/31.Form1.PushButton5_Click "));
    guard.step(100, [&] { LoadSampleFiles(m_desktop, this, m_programFolder, *m_fileList); });
}

void Form1::PushButton6_Click() {
    Guard guard(m_desktop, this, QStringLiteral("in Pictavia2021/08/31.Form1.PushButton6_Click "));
    QString folder;
    guard.step(100, [&] {
        folder = BrowseForFolder(m_desktop, this, QLatin1String(kFolderDialogTitle),
                                 ReadSetting(Setting::LastFolderDot));
    });
    // An empty folder means the dialog was cancelled, and nothing changes.
    if (guard.test(102, [&] { return folder.isEmpty(); }))
        return;
    guard.step(104, [&] { WriteSetting(Setting::LastFolderDot, folder); });
    // Adds a slash when the path lacks one: "/home/u/out" becomes "/home/u/out/". setText then
    // saves it through Text2_Change.
    if (guard.test(104, [&] { return !folder.endsWith(QLatin1Char('/')); }))
        guard.step(106, [&] { ui->Text2->setText(folder + QLatin1Char('/')); });
    else
        guard.step(108, [&] { ui->Text2->setText(folder); });
}

// What the run reads is taken as it stands at the moment it asks: the list model's rows and the
// widgets' current values.
int Form1::rowCount() const {
    return m_fileList->count();
}
QString Form1::rowText(int position) const {
    return m_fileList->entryText(position);
}
void Form1::forgetTakenRows() {
    m_fileList->forgetTakenRows();
}
int Form1::takeNextRow() {
    return m_fileList->takeNextRow();
}
int Form1::compressionIndex() const {
    // Gives -1 while no compression is chosen.
    return ui->Combo1->currentIndex();
}
bool Form1::saveToFolder() const {
    return ui->Option1->isChecked();
}
bool Form1::saveBesideSource() const {
    return ui->Option2->isChecked();
}
QString Form1::outputFolder() const {
    return ui->Text2->text();
}
Progress& Form1::progress() {
    // The bar widget itself serves as the run's Progress.
    return *ui->ProgressBar1;
}

} // namespace pictavia
