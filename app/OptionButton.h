// An option button that the program, not Qt, keeps exclusive: it is not
// auto-exclusive, so both options of a pair can be un-chosen when the stored
// settings say so, and a click on a chosen option leaves it chosen.
#pragma once

#include <QRadioButton>

namespace pictavia {

class OptionButton : public QRadioButton {
    Q_OBJECT
public:
    explicit OptionButton(QWidget* parent = nullptr) : QRadioButton(parent) {
        setAutoExclusive(false);
    }

protected:
    void nextCheckState() override {
        if (!isChecked())
            setChecked(true);
    }
};

} // namespace pictavia
