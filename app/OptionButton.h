// An option button that the program, not Qt, keeps exclusive: it is not
// auto-exclusive, so both options of a pair can be un-chosen when the stored
// settings say so, and a click on a chosen option leaves it chosen.
// The options in one container still work as one radio group from the
// keyboard: the arrow keys move to the next or previous option and choose it.
#pragma once

#include <QRadioButton>

namespace pictavia {

class OptionButton : public QRadioButton {
    Q_OBJECT
  public:
    explicit OptionButton(QWidget* parent = nullptr) : QRadioButton(parent) {
        setAutoExclusive(false);
    }

    // The options that share this one's container, top to bottom.
    QList<OptionButton*> group() const;

  protected:
    void nextCheckState() override {
        if (!isChecked())
            setChecked(true);
    }
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace pictavia
