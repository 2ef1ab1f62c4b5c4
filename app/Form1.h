// The program's one window.
#pragma once

#include "CommonDialog.h"
#include "ConversionRun.h"
#include "Progress.h"

#include <QCursor>
#include <QPersistentModelIndex>
#include <QString>
#include <QWidget>

#include <memory>

namespace Ui {
class Form1;
}

namespace pictavia {

class Desktop;
class FileListModel;
class OptionButton;

// The window also answers what a conversion run asks of it: the list and
// the choices as they stand, and where to show the pointer and the bar.
class Form1 : public QWidget, private RunInputs, private RunView {
    Q_OBJECT
  public:
    Form1(Desktop& desktop, QString programFolder, QWidget* parent = nullptr);
    ~Form1() override;

    // The start-up sequence, run once before the window is first shown.
    void Form_Load();
    // SIGTERM, SIGHUP and SIGINT close the window, ending the program as
    // closing it by hand does.
    void closeOnTerminationSignals();
    // Adds the paths as a drop of them does (files as they are, folders with
    // all their files), once the event loop runs.
    void addPathsAsDropped(const QStringList& paths);
    // Adds the paths given on the command line once the event loop runs:
    // files as they are, folders with their PNG files (AddCommandLinePaths).
    void addPathsFromCommandLine(const QStringList& paths);

    int mousePointer() const { return m_mousePointer; }
    void setMousePointer(int pointer) override;
    bool hasCustomPointerImage() const { return m_hasHandCursor; }
    QPoint customPointerHotSpot() const { return m_handCursor.hotSpot(); }

    FileListModel& fileList() { return *m_fileList; }
    const QString& programFolder() const { return m_programFolder; }
    bool isBusy() const { return m_mousePointer == Hourglass; }
    bool isConverting() const { return m_run.IsConverting(); }

    // The reorder drag's state: whether a button is down over the list, and
    // the position of the row that carries the dragged text (0 for none).
    bool dragInProgress() const { return DragInProgress; }
    int draggedPosition() const { return DraggedEntry.isValid() ? DraggedEntry.row() + 1 : 0; }
    const QCursor& listPointer() const { return m_listCursor; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void setUpLook();
    static void followDesktopColours(QWidget& widget);
    void connectHandlers();
    void loadHandCursor();
    void pointerToDefault();
    void pointerToHand();
    void updateOptionFocus();

    void Combo1_Click();
    void Option_Click(OptionButton* chosen);
    void Text2_Change();
    void PushButton7_Click();

    // The file list's events and commands.
    bool listEvent(QObject* watched, QEvent* event);
    void ListView1_KeyDown(int key);
    void ListView1_DblClick();
    void ListView1_MouseDown();
    void ListView1_ItemClick(const QModelIndex& item);
    void ListView1_MouseUp();
    void ListView1_MouseMove(Qt::MouseButtons buttons, const QPointF& position,
                             const QPointF& screenPosition);
    void RemoveSelectedEntry();
    void setListPointer(const QCursor& cursor);
    void PushButton1_Click();
    void PushButton2_Click();
    void PushButton3_Click();
    void PushButton4_Click();
    void PushButton5_Click();
    // Dropping files and folders on the list.
    bool dragAndDropEvent(QEvent* event);
    void PushButton6_Click();

    // RunInputs and RunView.
    int rowCount() const override;
    QString rowText(int position) const override;
    void forgetTakenRows() override;
    int takeNextRow() override;
    int compressionIndex() const override;
    bool saveToFolder() const override;
    bool saveBesideSource() const override;
    QString outputFolder() const override;
    Progress& progress() override;

    std::unique_ptr<Ui::Form1> ui;
    Desktop& m_desktop;
    QString m_programFolder;
    FileListModel* m_fileList;
    int m_mousePointer = DefaultPointer;
    QCursor m_handCursor;
    bool m_hasHandCursor = false;
    QCursor m_listCursor{Qt::ArrowCursor};
    bool m_centred = false;

    CommonDialog CommonDialog1;
    ConversionRun m_run;
    bool DragInProgress = false;
    QPersistentModelIndex DraggedEntry;
    QPersistentModelIndex HoverEntry;
    // The list's current row while the list lacks the focus.
    QPersistentModelIndex m_currentBeforeFocusOut;
};

} // namespace pictavia
