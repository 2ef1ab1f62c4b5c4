#include "Accessibility.h"

#include "OptionButton.h"
#include "ProgressBar.h"

#include <QAccessibleWidget>

namespace pictavia {

namespace {

// An option button is a radio button to a screen reader. Qt would announce
// it as a check box, since it is not auto-exclusive (the program keeps the
// pair exclusive itself).
class AccessibleOption : public QAccessibleWidget {
  public:
    explicit AccessibleOption(OptionButton* option)
        : QAccessibleWidget(option, QAccessible::RadioButton) {}

    QString text(QAccessible::Text t) const override {
        QString text = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && option()->accessibleName().isEmpty())
            text = option()->text().remove(QLatin1Char('&'));
        return text;
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = option()->isChecked();
        return state;
    }
    QStringList actionNames() const override {
        return QStringList(pressAction()) + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& actionName) override {
        if (actionName == pressAction() && option()->isEnabled())
            option()->click();
        else
            QAccessibleWidget::doAction(actionName);
    }

  private:
    OptionButton* option() const { return static_cast<OptionButton*>(widget()); }
};

// The bar's value is the percentage; its value text is what the bar shows:
// the file being converted, or "Progress Bar" when idle.
class AccessibleBar : public QAccessibleWidget, public QAccessibleValueInterface {
  public:
    explicit AccessibleBar(ProgressBar* bar) : QAccessibleWidget(bar, QAccessible::ProgressBar) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return bar()->text();
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override { return bar()->value(); }
    void setCurrentValue(const QVariant&) override {} // the user cannot set it
    QVariant maximumValue() const override { return bar()->maximum(); }
    QVariant minimumValue() const override { return bar()->minimum(); }
    QVariant minimumStepSize() const override { return 0; }

  private:
    ProgressBar* bar() const { return static_cast<ProgressBar*>(widget()); }
};

QAccessibleInterface* WindowWidgets(const QString& className, QObject* object) {
    // The program's window is a window to a screen reader, named by its
    // caption (a plain widget would be a nameless filler).
    if (className == QLatin1String("pictavia::Form1"))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    if (className == QLatin1String(OptionButton::staticMetaObject.className()))
        return new AccessibleOption(static_cast<OptionButton*>(object));
    if (className == QLatin1String(ProgressBar::staticMetaObject.className()))
        return new AccessibleBar(static_cast<ProgressBar*>(object));
    return nullptr;
}

} // namespace

void InstallAccessibility() {
    QAccessible::installFactory(WindowWidgets);
}

} // namespace pictavia
