// The desktop seam for programs that run without anyone at them (benchmarks,
// probes that tests run): the folder dialog answers with one folder, message
// boxes are printed and answered with OK, nothing is opened.
#pragma once

#include "Desktop.h"

#include <cstdio>

class ScriptedDesktop : public pictavia::Desktop {
public:
    explicit ScriptedDesktop(QString folder = {}) : m_folder(std::move(folder)) {}
    pictavia::MessageAnswer showMessage(QWidget*, const QString& text, const QString&,
                                        pictavia::MessageIcon, pictavia::MessageButtons) override {
        std::fprintf(stderr, "message: %s\n", qPrintable(pictavia::DisplayText(text)));
        return pictavia::MessageAnswer::Ok;
    }
    QStringList chooseFiles(QWidget*, const QString&, const QString&) override { return {}; }
    QString chooseFolder(QWidget*, const QString&, const QString&) override { return m_folder; }
    void openUrl(const QUrl&) override {}
    int randomNumber(int low, int) override { return low; }

private:
    QString m_folder;
};
