// The one seam between the program and everything modal or outside it:
// message boxes, opening a web address or a folder, and the random draw.
// The window is given a Desktop; tests give it a double that answers from a
// queue, so no test ever blocks in a modal loop or opens a browser.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

class QWidget;

namespace pictavia {

enum class MessageIcon { None, Warning, Question, Information };
enum class MessageButtons { Ok, YesNo };
enum class MessageAnswer { Ok, Yes, No };

class Desktop {
  public:
    virtual ~Desktop() = default;

    // A modal message box. The text keeps its exact characters; the box shows
    // each CR LF or lone CR as a line break. With Yes/No, Yes is the default.
    MessageAnswer showMessage(QWidget* owner, const QString& text, const QString& title,
                              MessageIcon icon, MessageButtons buttons) {
        return showMessage(owner, text, title, icon, buttons, QString());
    }
    // The same with details: a longer text that the box keeps folded away
    // until the user asks for it ("Show Details..."), where it can be read
    // whole and copied. Its line breaks are shown as the text's are; empty
    // details give a box without them.
    virtual MessageAnswer showMessage(QWidget* owner, const QString& text, const QString& title,
                                      MessageIcon icon, MessageButtons buttons,
                                      const QString& details) = 0;
    // The multi-select open dialog: the chosen files in the dialog's order,
    // or none when cancelled. nameFilter is in Qt's "Text (*.ext)" form.
    virtual QStringList chooseFiles(QWidget* owner, const QString& title,
                                    const QString& nameFilter) = 0;
    // The folder dialog, opening on initialFolder when it exists: the chosen
    // folder, or "" when cancelled.
    virtual QString chooseFolder(QWidget* owner, const QString& title,
                                 const QString& initialFolder) = 0;
    // Asks the desktop to open a web address or a local folder.
    virtual void openUrl(const QUrl& url) = 0;
    // A whole number from low to high inclusive, each equally likely.
    virtual int randomNumber(int low, int high) = 0;
};

// The text as a message box shows it: CR LF and lone CR become line breaks,
// and a path's bytes that are not UTF-8 show as U+FFFD (ReadablePath).
QString DisplayText(const QString& text);

} // namespace pictavia
