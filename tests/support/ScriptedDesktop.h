// The desktop seam for programs that run without anyone at them (benchmarks,
// probes that tests run): the folder dialog answers with one folder, message
// boxes are printed and answered with OK, nothing is opened.
#pragma once

#include "Desktop.h"

#include <cstdio>

class ScriptedDesktop : public pictavia::Desktop {
  public:
    explicit ScriptedDesktop(QString folder = {}) : m_folder(std::move(folder)) {}
    using pictavia::Desktop::showMessage;
    pictavia::MessageAnswer showMessage(QWidget*, const QString& text, const QString&,
                                        pictavia::MessageIcon, pictavia::MessageButtons,
                                        const QString& details) override {
        std::fprintf(stderr, "message: %s\n", qPrintable(pictavia::DisplayText(text)));
        if (!details.isEmpty())
            std::fprintf(stderr, "details: %lld lines\n",
                         static_cast<long long>(details.count(QLatin1Char('\n')) + 1));
        return pictavia::MessageAnswer::Ok;
    }
    QStringList chooseFiles(QWidget*, const QString&, const QString&) override { return {}; }
    QString chooseFolder(QWidget*, const QString&, const QString&) override { return m_folder; }
    void openUrl(const QUrl&) override {}
    int randomNumber(int low, int) override { return low; }

  private:
    QString m_folder;
};
