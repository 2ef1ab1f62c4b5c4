// The file list's own events: removing rows, reordering them by dragging,
// and files and folders dropped on it.
#include "Form1.h"

#include "AddFolder.h"
#include "DroppedFiles.h"
#include "ErrorReport.h"
#include "EventPump.h"
#include "FileListModel.h"
#include "ui_Form1.h"

#include <QDropEvent>

#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>

namespace pictavia {

namespace {

// Screen rows above and below which a reorder step scrolls the list.
constexpr double kScrollUpAbove = 305;
constexpr double kScrollDownBelow = 364;

} // namespace

bool Form1::listEvent(QObject* watched, QEvent* event) {
    if (watched == ui->ListView1) {
        // The list's own area outside its rows: its frame and the corner
        // between its scroll bars.
        if (event->type() == QEvent::MouseMove)
            pointerToDefault();
        // Only a list that has the focus has a current row: a screen reader
        // would otherwise call that row focused while the focus is elsewhere.
        // The row comes back with the focus.
        if (event->type() == QEvent::FocusOut) {
            m_currentBeforeFocusOut = ui->ListView1->currentIndex();
            ui->ListView1->selectionModel()->setCurrentIndex(QModelIndex(),
                                                             QItemSelectionModel::NoUpdate);
        } else if (event->type() == QEvent::FocusIn && m_currentBeforeFocusOut.isValid()) {
            ui->ListView1->selectionModel()->setCurrentIndex(m_currentBeforeFocusOut,
                                                             QItemSelectionModel::NoUpdate);
            m_currentBeforeFocusOut = QPersistentModelIndex();
        }
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        ListView1_KeyDown(key);
        return key == Qt::Key_Delete;
    }
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return dragAndDropEvent(event);
    case QEvent::MouseButtonPress:
        ListView1_MouseDown();
        return false;
    case QEvent::MouseButtonRelease:
        ListView1_MouseUp();
        return false;
    case QEvent::MouseButtonDblClick:
        // Handled here alone: the view would take the second press as a new
        // press on whatever row has moved under the pointer.
        ListView1_DblClick();
        return true;
    case QEvent::MouseMove: {
        auto* move = static_cast<QMouseEvent*>(event);
        ListView1_MouseMove(move->buttons(), move->position(), move->globalPosition());
        // With a button down the move belongs to the reorder drag; the view's
        // own drag-selection and auto-scroll stay out of it.
        return move->buttons() != Qt::NoButton;
    }
    default:
        return false;
    }
}

void Form1::ListView1_KeyDown(int key) {
    if (key == Qt::Key_Delete)
        RemoveSelectedEntry();
}

void Form1::ListView1_DblClick() {
    RemoveSelectedEntry();
}

void Form1::RemoveSelectedEntry() {
    // A run reads rows by position: while it goes on, rows may move but not go.
    if (isBusy() || isConverting() || m_fileList->count() == 0)
        return;
    const QModelIndexList selected = ui->ListView1->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    // DraggedEntry follows its row; removing that row leaves it pointing nowhere.
    m_fileList->removeEntry(selected.first().row() + 1);
}

void Form1::ListView1_MouseDown() {
    DragInProgress = true;
}

void Form1::ListView1_ItemClick(const QModelIndex& item) {
    Q_UNUSED(item);
    QPixmap image;
    const QString icon = m_programFolder + QStringLiteral("/drag.ico");
    setListPointer(QFile::exists(icon) && image.load(icon, "ICO") ? QCursor(image, 0, 0)
                                                                  : QCursor(Qt::ArrowCursor));
    const QModelIndexList selected = ui->ListView1->selectionModel()->selectedRows();
    DraggedEntry =
        selected.isEmpty() ? QPersistentModelIndex() : QPersistentModelIndex(selected.first());
}

void Form1::ListView1_MouseUp() {
    DragInProgress = false;
    setListPointer(QCursor(Qt::ArrowCursor));
}

void Form1::ListView1_MouseMove(Qt::MouseButtons buttons, const QPointF& position,
                                const QPointF& screenPosition) {
    pointerToDefault();
    // A release the list never saw (a message box took it) ends the drag.
    if (DragInProgress && buttons == Qt::NoButton)
        ListView1_MouseUp();
    if (!DragInProgress)
        return;
    QTreeView* list = ui->ListView1;
    HoverEntry = list->indexAt(position.toPoint());
    if (HoverEntry.isValid() && DraggedEntry.isValid()) {
        const int dragged = DraggedEntry.row() + 1;
        const int hover = HoverEntry.row() + 1;
        const QString carried = m_fileList->entryText(dragged);
        const QString other = m_fileList->entryText(hover);
        if (carried != other) {
            m_fileList->swapEntries(dragged, hover);
            list->selectionModel()->setCurrentIndex(m_fileList->index(hover - 1, 0),
                                                    QItemSelectionModel::ClearAndSelect |
                                                        QItemSelectionModel::Rows);
            DraggedEntry = HoverEntry;
            const double y = screenPosition.y();
            if (y < kScrollUpAbove && hover > 1)
                list->scrollTo(m_fileList->index(hover - 2, 0));
            else if (y > kScrollDownBelow && m_fileList->count() >= hover + 1)
                list->scrollTo(m_fileList->index(hover, 0));
        }
    }
    HoverEntry = QPersistentModelIndex();
}

void Form1::addPathsAsDropped(const QStringList& paths) {
    if (paths.isEmpty())
        return;
    // Handled once the caller has returned: a file manager that started a
    // drag is not kept waiting during a long scan.
    QMetaObject::invokeMethod(
        this,
        [this, paths] { CatchAll([&] { AddDroppedPaths(m_desktop, this, paths, *m_fileList); }); },
        Qt::QueuedConnection);
}

void Form1::addPathsFromCommandLine(const QStringList& paths) {
    if (paths.isEmpty())
        return;
    // Handled once the window is up, as a drop is.
    QMetaObject::invokeMethod(
        this,
        [this, paths] {
            CatchAll([&] { AddCommandLinePaths(m_desktop, this, paths, *m_fileList); });
        },
        Qt::QueuedConnection);
}

bool Form1::dragAndDropEvent(QEvent* event) {
    auto* drag =
        static_cast<QDropEvent*>(event); // QDragEnterEvent and QDragMoveEvent are drops too
    const QStringList paths = DroppedPaths(drag->mimeData());
    if (paths.isEmpty()) {
        drag->ignore(); // only files and folders can be dropped here
        return true;
    }
    drag->acceptProposedAction();
    if (event->type() == QEvent::Drop)
        addPathsAsDropped(paths);
    return true;
}

} // namespace pictavia
