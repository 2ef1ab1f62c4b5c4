// "Start Converting To TIFF": every row of the list through the converter.
#include "app/Form1.h"

#include "app/Desktop.h"
#include "app/ErrorReport.h"
#include "app/EventPump.h"
#include "app/MainModule.h"
#include "app/ProgressBar.h"
#include "convert/ConversionRun.h"
#include "convert/EmbeddedConverter.h"
#include "convert/PathUtils.h"
#include "convert/Shell32.h"
#include "filelist/FileListModel.h"
#include "ui_Form1.h"

#include <QDir>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace pictavia {

namespace {

// Shows a message with no icon and only an OK button, under the application's title.
void showPlain(Desktop& desktop, QWidget* owner, const QString& text) {
    desktop.showMessage(owner, text, ApplicationTitle(), MessageIcon::None, MessageButtons::Ok);
}

QString sourceProblem(const QString& source) {
    // A name that contains U+FFFD and does not exist is taken to be one whose bytes were not valid
    // UTF-8.
    if (source.contains(QChar(0xFFFD)) && !PathExists(source))
        return QStringLiteral("its name is not valid UTF-8, so it cannot be opened");
    if (!PathExists(source))
        return QStringLiteral("the file does not exist");
    if (!FileExists(source))
        return QStringLiteral("it is not a regular file");
    // The checks run from the broadest to the narrowest, so each reason applies only when the
    // earlier checks passed. Opening the file here only tests that it can be read.
    const int fd = ::open(NativePath(source).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return QStringLiteral("the file cannot be read (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
    ::close(fd);
    // The source is fine: the working copy could not be made.
    return QStringLiteral("no working copy could be made (is the temporary folder full?)");
}

} // namespace

void Form1::PushButton2_Click() {
    Guard guard(m_desktop, this, QStringLiteral("in Pictavia2021/08/31.Form1.PushButton2_Click "));
    ProgressBar* bar = ui->ProgressBar1;
    // The flag keeps a second run from starting while this one is under way, since the wait for
    // the converter lets events through.
    if (guard.test(100, [&] { return IsConverting; }))
        return;
    guard.step(102, [&] { IsConverting = true; });
    // Cleared however the run ends, the window closing included.
    struct Finally {
        bool& flag;
        ~Finally() { flag = false; }
    } clearFlag{IsConverting};

    // An empty list ends the click with a message, before any working folder is made.
    if (!guard.test(104, [&] { return m_fileList->count() >= 1; })) {
        guard.step(198, [&] { showPlain(m_desktop, this, QStringLiteral("No files added.")); });
        return;
    }
    // The output folder box matters only when results go to that folder. With Option2 chosen, a
    // missing folder there is no obstacle.
    if (!guard.test(106, [&] {
            return FolderExists(ui->Text2->text()) || ui->Option2->isChecked();
        })) {
        guard.step(196, [&] {
            showPlain(m_desktop, this,
                      QStringLiteral("Folder does not exist. Please select another folder."));
        });
        return;
    }
    guard.step(112, [&] { setMousePointer(Hourglass); });
    QByteArray converterBytes;
    guard.step(114, [&] { converterBytes = LoadConverterResource(); });
    // The working files live in a folder of this run's own, removed at its end.
    WorkingFolder work;
    const QString converter = work.file(QStringLiteral("nconvert.exe"));
    // The converter is written into the working folder with mode 0700, and only when it is not
    // already there.
    if (guard.test(116, [&] {
            if (!work.isValid())
                throw Failure(QStringLiteral("Cannot make a working folder in %1").arg(QDir::tempPath()));
            return !PathExists(converter);
        }))
        guard.step(116, [&] { WriteBytesToFile(converterBytes, converter, 0700); });

    RunReport report;
    int rows = 0;
    // The count is read once, so rows added during the run are not taken, while the bar below
    // divides by the count as it stands at each row.
    guard.step(118, [&] { rows = m_fileList->count(); });
    QString destination;
    for (int i = 1; i <= rows; ++i) {
        QString source, base, workingPng, workingTif, failure;
        bool copied = false;
        guard.step(120, [&] { source = CollapseBackslashes(m_fileList->entryText(i)); });
        // Row i of n sets the bar to i / n of its length: with 4 rows, row 1 gives 25 and row 4
        // gives 100.
        guard.step(122, [&] { bar->setBarValue(double(i) / m_fileList->count() * 100); });
        guard.step(124, [&] { bar->setText(QStringLiteral("Processing: ") + GetFileNamePart(source)); });
        guard.step(126, [&] { Yield(); });
        guard.step(128, [&] { setMousePointer(Hourglass); });
        guard.step(130, [&] { base = StripExtension(GetFileNamePart(source)); });
        // Every row reuses the same two working names, which is why each file is deleted once its
        // row is done.
        guard.step(132, [&] { workingPng = work.file(QStringLiteral("temp.png")); });
        guard.step(134, [&] { workingTif = work.file(QStringLiteral("temp.tif")); });
        // With neither option chosen there is no destination for this row: a
        // destination kept from an earlier row would receive the wrong image.
        destination.clear();
        if (guard.test(136, [&] { return ui->Option1->isChecked(); })) {
            guard.step(138, [&] {
                destination = CollapseBackslashes(ui->Text2->text() + QLatin1Char('/') + base +
                                                  QStringLiteral(".tif"));
            });
        } else if (guard.test(140, [&] { return ui->Option2->isChecked(); })) {
            guard.step(142, [&] {
                // For a source /a/b/photo.png, this gives /a/b/photo.tif.
                destination = CollapseBackslashes(GetFolderPart(source) + QLatin1Char('/') + base +
                                                  QStringLiteral(".tif"));
            });
        }
        guard.step(144, [&] { copied = CopyFileSafe(source, workingPng); });
        int compression = 0;
        guard.step(160, [&] { compression = ui->Combo1->currentIndex(); });
        // The converter runs only on a working copy that was actually made; otherwise
        // sourceProblem tells why the copy could not be made.
        if (guard.test(166, [&] { return copied && FileExists(workingPng); })) {
            ConverterCommand command;
            guard.step(168, [&] { command = MakeConverterCommand(converter, compression, workingPng); });
            int exitCode = 0;
            QByteArray errors;
            guard.step(170, [&] {
                exitCode = ShellAndWait(command.program, command.arguments, 0, bar, bar->text(),
                                        int(std::nearbyint(bar->barValue())), m_fileList->count(),
                                        &errors);
            });
            // Success is judged by whether the result file appeared, not by the exit code.
            if (guard.test(172, [&] { return FileExists(workingTif); })) {
                guard.step(174, [&] {
                    if (destination.isEmpty())
                        failure = QStringLiteral("no destination was chosen (neither save option is selected)");
                    else if (!CopyFileSafe(workingTif, destination))
                        failure = QStringLiteral("the result could not be written to ") + destination;
                });
                // Deleting the result keeps the next row's existence check from finding this row's
                // file.
                guard.step(176, [&] { DeleteFileSafe(workingTif); });
            } else {
                // A converter that could not be started is reported with its whole command line;
                // any other failure is reported with the converter's own message.
                failure = exitCode == kStartFailure
                              ? QStringLiteral("the converter could not be started: ") + command.displayText()
                              : ConverterCause(errors, exitCode, workingPng);
            }
            guard.step(178, [&] { DeleteFileSafe(workingPng); });
        } else {
            failure = sourceProblem(source);
        }
        // The rows are taken in order, so each line keeps the default row and is appended in list
        // order.
        if (!failure.isEmpty())
            report.failed(source, failure);
    }
    // After the last row, the converter copy, the mouse pointer and the bar are put back before
    // the final message.
    guard.step(182, [&] { DeleteFileSafe(converter); });
    guard.step(184, [&] { setMousePointer(DefaultPointer); });
    guard.step(186, [&] { bar->setBarValue(0); });
    guard.step(188, [&] { bar->setText(QStringLiteral("Progress Bar")); });
    // The message counts every row read at the start, whether it was converted or not.
    guard.step(194, [&] { showPlain(m_desktop, this, report.message(rows)); });
    guard.step(200, [&] { IsConverting = false; });
}

} // namespace pictavia
