/*
 * Gives option buttons in one container the keyboard behaviour of a radio group. group() lists the
 * sibling OptionButtons in screen order, and keyPressEvent turns an arrow key into one step
 * through that list, wrapping at either end. It then focuses and clicks the option reached; any
 * other key goes to QRadioButton.
 */
#include "OptionButton.h"

#include <QKeyEvent>

#include <algorithm>

namespace pictavia {

QList<OptionButton*> OptionButton::group() const {
    QList<OptionButton*> options;
    // Without a parent the group is this button alone.
    if (!parentWidget())
        return {const_cast<OptionButton*>(this)};
    for (QObject* child : parentWidget()->children())
        if (auto* option = qobject_cast<OptionButton*>(child))
            options << option;
    // Ordered by row, then left to right within a row; buttons at equal positions keep their child
    // order.
    std::stable_sort(options.begin(), options.end(), [](OptionButton* a, OptionButton* b) {
        return std::pair(a->y(), a->x()) < std::pair(b->y(), b->x());
    });
    return options;
}

void OptionButton::keyPressEvent(QKeyEvent* event) {
    int step = 0;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Left:
        step = -1;
        break;
    case Qt::Key_Down:
    case Qt::Key_Right:
        step = 1;
        break;
    default:
        QRadioButton::keyPressEvent(event);
        return;
    }
    // As in any radio group: the arrows go round the group's options that can
    // be used, and the one they reach is chosen.
    QList<OptionButton*> options = group();
    // This button stays in the list even when disabled or hidden, so indexOf finds it.
    options.removeIf([this](OptionButton* option) {
        return option != this && (!option->isEnabled() || !option->isVisibleTo(parentWidget()));
    });
    const qsizetype count = options.size();
    const qsizetype at = options.indexOf(this);
    // With 3 options, at 0 and step -1: (0 - 1 + 3) % 3 = 2, the last option; adding count keeps
    // the left operand non-negative.
    OptionButton* next = options[(at + step + count) % count];
    if (next != this) {
        next->setFocus(step < 0 ? Qt::BacktabFocusReason : Qt::TabFocusReason);
        next->click();
    }
    event->accept();
}

} // namespace pictavia
