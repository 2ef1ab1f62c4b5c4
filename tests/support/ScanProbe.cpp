// Runs "Add All File(s) In Folder" on a folder given on the command line and
// prints the rows it added, one a line; messages go to standard error. Tests
// run it where the scan must run as another user or in a mount namespace.
// Usage: scanprobe <folder>
#include "Desktop.h"
#include "ErrorReport.h"
#include "FileCommands.h"
#include "FileListModel.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

class AnswersWithOneFolder : public pictavia::Desktop {
public:
    explicit AnswersWithOneFolder(QString folder) : m_folder(std::move(folder)) {}
    pictavia::MessageAnswer showMessage(QWidget*, const QString& text, const QString&,
                                        pictavia::MessageIcon, pictavia::MessageButtons) override {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        return pictavia::MessageAnswer::Ok;
    }
    QStringList chooseFiles(QWidget*, const QString&, const QString&) override { return {}; }
    QString chooseFolder(QWidget*, const QString&, const QString&) override { return m_folder; }
    void openUrl(const QUrl&) override {}
    int randomNumber(int low, int) override { return low; }

private:
    QString m_folder;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: scanprobe <folder>\n");
        return 2;
    }
    // The settings store of a scratch home: the scan records the folder.
    AnswersWithOneFolder desktop(QString::fromLocal8Bit(argv[1]));
    pictavia::FileListModel list;
    pictavia::Guard guard(desktop, nullptr, QStringLiteral("scanprobe "));
    pictavia::AddAllFilesInFolder(guard, desktop, nullptr, list, [](int) {});
    for (int i = 1; i <= list.count(); ++i)
        std::printf("%s\n", qPrintable(list.entryText(i)));
    return 0;
}
