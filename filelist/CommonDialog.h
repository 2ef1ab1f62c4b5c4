// The multi-select open dialog as the "Add Image File(s)" command uses it:
// properties set before each use, and the result handed back as one path, or
// the folder and then each name, separated by NUL characters.
#pragma once

#include "ErrorReport.h"

#include <QString>
#include <QStringList>

class QWidget;

namespace pictavia {

class Desktop;

// The dialog's own failure, with its number (20476: the selection does not
// fit into MaxFileSize characters).
class DialogError : public Failure {
  public:
    static constexpr int kBufferTooSmall = 20476;
    explicit DialogError(int number)
        : Failure(
              QStringLiteral("The selection is too long for the dialog (error %1)").arg(number)),
          m_number(number) {}
    int number() const { return m_number; }

  private:
    int m_number;
};

class CommonDialog {
  public:
    static constexpr int kAllowMultiSelect = 0x200;
    static constexpr int kExplorer = 0x80000;
    static constexpr int kLongNames = 0x200000;
    static constexpr int kReadOnly = 0x1;

    QString FileName;
    int Flags = 0;
    QString DialogTitle;
    QString Filter; // "Description|pattern|..." pairs
    int MaxFileSize = 30000;

    // Shows the open dialog; FileName is "" after a cancel. Throws DialogError
    // when the result does not fit MaxFileSize.
    void ShowOpen(Desktop& desktop, QWidget* owner);
};

// "All PNG (*.png)|*.png|" in the form Qt's dialogs take: "All PNG (*.png)".
QString QtNameFilter(const QString& filter);
// The dialog's result text for the chosen paths (see CommonDialog).
QString OpenDialogResult(const QStringList& paths);

} // namespace pictavia
