// Menu buttons on QToolButton with a QMenu of checkable actions.
#include "toolbox/MenuButtons.h"

#include "toolbox/Events.h"
#include "toolbox/WindowsQt.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QToolButton>

namespace toolbox {

namespace {

// Gives a QToolButton a pop-up menu of checkable actions and keeps a 1-based current item in a
// property on the button. Choosing an item puts the old mark back and sends the item's command to
// the owning window; label and mark change only through SetMenuButtonValue. Because the value
// lives on the button and not on the menu, it outlasts a replaced menu.
QToolButton* Button(ControlRef c)
{
    return qobject_cast<QToolButton*>(ControlWidget(c));
}

const char* kValueProperty = "vantrelMenuValue";
const char* kCommandProperty = "vantrelItemCommand";

}  // namespace

OSStatus SetMenuButtonItems(ControlRef c, const std::vector<MenuButtonItem>& items)
{
    QToolButton* button = Button(c);
    if (!button)
        return paramErr;
    // Takes the old menu's actions and group with it; deleting null is harmless on a button that
    // had no menu yet.
    delete button->menu();
    auto* menu = new QMenu(button);
    auto* group = new QActionGroup(menu);
    for (const MenuButtonItem& item : items) {
        QAction* action = menu->addAction(QString::fromStdString(item.text));
        action->setCheckable(true);
        action->setActionGroup(group);
        action->setProperty(kCommandProperty, uint(item.command));
        const FourCC command = item.command;
        QObject::connect(action, &QAction::triggered, button, [c, command, button, action] {
            // The mark stays where the program put it.
            const int current = button->property(kValueProperty).toInt();
            action->setChecked(false);
            // Restored before the command goes out, so a handler that calls SetMenuButtonValue has
            // the last word.
            SetMenuButtonValue(c, current);
            if (WindowRef window = GetControlOwner(c)) {
                Event e = MakeCommandEvent(command);
                SendEventToEventTarget(e, GetWindowEventTarget(window));
            }
        });
    }
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Applies the stored value to the new items: a value of 3 with only 2 items becomes 0 and the
    // button shows a dash.
    SetMenuButtonValue(c, button->property(kValueProperty).toInt());
    return noErr;
}

std::vector<MenuButtonItem> GetMenuButtonItems(ControlRef c)
{
    std::vector<MenuButtonItem> items;
    QToolButton* button = Button(c);
    if (!button || !button->menu())
        return items;
    for (QAction* action : button->menu()->actions())
        items.push_back({action->text().toStdString(), FourCC(action->property(kCommandProperty).toUInt())});
    return items;
}

void SetMenuButtonValue(ControlRef c, int32_t item)
{
    QToolButton* button = Button(c);
    if (!button)
        return;
    const QList<QAction*> actions = button->menu() ? button->menu()->actions() : QList<QAction*>();
    // Anything outside 1 to the item count counts as none, so item - 1 below is a valid index
    // whenever item is not 0.
    if (item < 1 || item > actions.size())
        item = 0;
    button->setProperty(kValueProperty, item);
    for (int i = 0; i < actions.size(); ++i)
        actions[i]->setChecked(i + 1 == item);
    button->setText(item ? actions[item - 1]->text() : QStringLiteral("\u2013"));
}

int32_t GetMenuButtonValue(ControlRef c)
{
    QToolButton* button = Button(c);
    return button ? button->property(kValueProperty).toInt() : 0;
}

OSStatus ChooseMenuButtonItem(ControlRef c, int item)
{
    QToolButton* button = Button(c);
    if (!button || !button->menu())
        return paramErr;
    const QList<QAction*> actions = button->menu()->actions();
    if (item < 1 || item > actions.size())
        return paramErr;
    actions[item - 1]->trigger();
    return noErr;
}

}  // namespace toolbox
