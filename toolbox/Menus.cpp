// Menus on QMenu and shared QActions.
#include "toolbox/Menus.h"

#include "toolbox/Application.h"
#include "toolbox/Events.h"
#include "toolbox/WindowsQt.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <memory>

namespace toolbox {

namespace {

// Runs the menu bar as one list of QMenus shared by a separate QMenuBar on each document window.
// Loading a bar moves its menus out of the interface file's widget, wires their actions and
// attaches bars to the document windows. A triggered action goes to the focused text field for an
// Edit command, otherwise out as a command event. Menus and bars are held by QPointer, so deleted
// ones read as null and the loops skip them. Programs address items by 1-based index or by
// command, and their enable requests are combined with the availability hook.
std::vector<QPointer<QMenu>>& BarMenus()
{
    static std::vector<QPointer<QMenu>> sMenus;
    return sMenus;
}
std::vector<QPointer<QMenuBar>>& Bars()
{
    static std::vector<QPointer<QMenuBar>> sBars;
    return sBars;
}
bool sHasBar = false;

QMenu* Q(MenuRef m)
{
    return reinterpret_cast<QMenu*>(m);
}
MenuRef R(QMenu* m)
{
    return reinterpret_cast<MenuRef>(m);
}

const char* kCommandProperty = "command";

// The command is kept as four-character text in a property. An action without it, such as a
// separator, gives 0, which callers read as no command.
FourCC CommandOf(const QAction* a)
{
    const QString c = a->property(kCommandProperty).toString();
    return c.isEmpty() ? 0 : FourCCFromString(c.toStdString());
}

// Turns the 1-based index into Qt's 0-based one. Separators count as items. In a menu of 3, index
// 3 gives the last action, while 0 and 4 give null, as does a null menu.
QAction* ItemAt(MenuRef menu, int index)
{
    QMenu* m = Q(menu);
    if (!m || index < 1 || index > m->actions().size())
        return nullptr;
    return m->actions().at(index - 1);
}

// ---- The Edit menu ---------------------------------------------------------
// Its commands belong to the focused text field: of the active window, or
// of a drawer of it (whose field keeps its focus while the menu is used).

enum class EditAction { Undo, Cut, Copy, Paste, Clear, SelectAll };

struct EditCommand {
    FourCC command;
    EditAction action;
};
// The codes are compared whole, so the trailing space in 'cut ' matters.
constexpr EditCommand kEditCommands[] = {
    {'undo', EditAction::Undo},  {'cut ', EditAction::Cut},   {'copy', EditAction::Copy},
    {'past', EditAction::Paste}, {'clea', EditAction::Clear}, {'sall', EditAction::SelectAll},
};

const EditCommand* FindEditCommand(FourCC command)
{
    for (const EditCommand& e : kEditCommands)
        if (e.command == command)
            return &e;
    return nullptr;
}

bool IsTextField(QWidget* w)
{
    return qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w);
}

// Looks in three places, in order: the application's focus widget, the focus remembered by the
// active window, then that of its visible drawers. The first text field found wins; null when
// there is none.
QWidget* FocusedTextField()
{
    QWidget* focus = QApplication::focusWidget();
    if (IsTextField(focus))
        return focus;
    // Without an active window (a headless run) the front window's focus
    // is the one its keys would go to.
    WindowRef active = WindowFromWidget(QApplication::activeWindow());
    if (!active)
        active = FrontNonFloatingWindow();
    if (!active)
        return nullptr;
    // A window's focusWidget() keeps naming its last focused child even while the window is not
    // active, which is why it still answers when the application has no focus widget.
    if (QWidget* own = WindowWidget(active) ? WindowWidget(active)->focusWidget() : nullptr; IsTextField(own))
        return own;
    for (WindowRef w : WindowsInOrder()) {
        if (GetWindowClass(w) != WindowClass::Drawer || GetWindowParent(w) != active || !IsWindowVisible(w))
            continue;
        QWidget* field = WindowWidget(w) ? WindowWidget(w)->focusWidget() : nullptr;
        // IsTextField is false for null, so a drawer without a focused child stops at the first
        // test.
        if (IsTextField(field) && field->isVisible())
            return field;
    }
    return nullptr;
}

bool ClipboardHasText()
{
    const QClipboard* clipboard = QApplication::clipboard();
    return clipboard && !clipboard->text().isEmpty();
}

// Whether the field can take the action now.
bool CanEdit(QWidget* w, EditAction action)
{
    if (auto* line = qobject_cast<QLineEdit*>(w)) {
        const bool editable = !line->isReadOnly() && line->isEnabled();
        const bool readable = line->echoMode() == QLineEdit::Normal;  // passwords are not copied out
        switch (action) {
        case EditAction::Undo: return editable && line->isUndoAvailable();
        case EditAction::Cut: return editable && readable && line->hasSelectedText();
        case EditAction::Copy: return readable && line->hasSelectedText();
        case EditAction::Paste: return editable && ClipboardHasText();
        // Needs no readable echo mode, unlike Cut: deleting puts nothing on the clipboard.
        case EditAction::Clear: return editable && line->hasSelectedText();
        // Off once the whole text is selected. The larger text editors below test only that the
        // document is not empty.
        case EditAction::SelectAll: return !line->text().isEmpty() && line->selectedText() != line->text();
        }
    }
    // QTextEdit and QPlainTextEdit offer the same calls but share no base class that declares
    // them, so a generic lambda is instantiated for each.
    auto edit = [&](auto* text) {
        const bool editable = !text->isReadOnly() && text->isEnabled();
        const bool selection = text->textCursor().hasSelection();
        switch (action) {
        case EditAction::Undo: return editable && text->document()->isUndoAvailable();
        case EditAction::Cut: return editable && selection;
        case EditAction::Copy: return selection;
        case EditAction::Paste: return editable && ClipboardHasText();
        case EditAction::Clear: return editable && selection;
        case EditAction::SelectAll: return !text->document()->isEmpty();
        }
        return false;
    };
    if (auto* text = qobject_cast<QTextEdit*>(w))
        return edit(text);
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
        return edit(plain);
    return false;
}

// Does not check anything itself; callers ask CanEdit first.
void PerformEdit(QWidget* w, EditAction action)
{
    if (auto* line = qobject_cast<QLineEdit*>(w)) {
        switch (action) {
        case EditAction::Undo: line->undo(); break;
        case EditAction::Cut: line->cut(); break;
        case EditAction::Copy: line->copy(); break;
        case EditAction::Paste: line->paste(); break;
        // Without a selection del() would remove the character after the cursor. CanEdit requires
        // a selection for Clear, so only selected text goes.
        case EditAction::Clear: line->del(); break;
        case EditAction::SelectAll: line->selectAll(); break;
        }
        return;
    }
    auto edit = [action](auto* text) {
        switch (action) {
        case EditAction::Undo: text->undo(); break;
        case EditAction::Cut: text->cut(); break;
        case EditAction::Copy: text->copy(); break;
        case EditAction::Paste: text->paste(); break;
        // textCursor() returns a copy, but removing text through it edits the shared document, so
        // the field changes.
        case EditAction::Clear: text->textCursor().removeSelectedText(); break;
        case EditAction::SelectAll: text->selectAll(); break;
        }
    };
    if (auto* text = qobject_cast<QTextEdit*>(w))
        edit(text);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
        edit(plain);
}

void UpdateEditCommands();

// Where every wired action ends up. Items without a command do nothing. Edit commands are handled
// here and return early, even when no field takes them, so they are not sent as command events.
void SendMenuCommand(QAction* action)
{
    HICommand command;
    command.commandID = CommandOf(action);
    if (!command.commandID)
        return;
    if (const EditCommand* edit = FindEditCommand(command.commandID)) {
        // Asked again at this moment, because focus or selection may have changed since the item
        // was last enabled.
        if (QWidget* field = FocusedTextField(); field && CanEdit(field, edit->action))
            PerformEdit(field, edit->action);
        // The edit itself changes what is possible next: after a Cut there is no selection left,
        // and Paste may have become available.
        UpdateEditCommands();
        return;
    }
    // The menu and index are filled in only when the action's parent is its menu, which WireMenu
    // arranges for loaded items. The index is 1-based, hence the + 1.
    if (auto* menu = qobject_cast<QMenu*>(action->parent())) {
        command.menuRef = menu;
        command.menuItemIndex = uint16_t(menu->actions().indexOf(action) + 1);
    }
    Event e(kEventClassCommand, kEventCommandProcess, kEventAttributeUserEvent);
    e.Set(kEventParamDirectObject, typeHICommand, command);
    SendEventToEventTarget(e, GetUserFocusEventTarget());
}

// Null means no hook is set, and then all commands count as available.
CommandAvailabilityProc sAvailability = nullptr;
// Set on an item or widget the availability hook holds disabled although
// the program asked for it enabled.
const char* kHeldProperty = "vantrelHeldDisabled";

// The property makes a second call a no-op; a second connection would send the command twice for
// one choice. The command property must be set before this call, because the availability check
// reads it.
void WireAction(QAction* action)
{
    if (action->property("vantrelWired").toBool())
        return;
    action->setProperty("vantrelWired", true);
    // Passes an enabled item through the hook, so it starts out held disabled if its command is
    // unavailable. An item disabled from the start stays as the program's own choice.
    if (action->isEnabled())
        SetCommandActionEnabled(action, true);
    QObject::connect(action, &QAction::triggered, action, [action](bool checked) {
        // Qt flips a checkable item's mark as it is chosen; marks here are
        // the program's own, set by the command's handler or not at all.
        if (action->isCheckable())
            action->setChecked(!checked);
        SendMenuCommand(action);
    });
}

// Actions of a loaded interface file belong to its top widget; they move to
// their menu, which outlives it.
void WireMenu(QMenu* menu)
{
    for (QAction* a : menu->actions()) {
        // An entry that opens a submenu is left alone, since it belongs to that submenu; the
        // recursion below takes care of the items inside.
        if (a->parent() != menu && !a->menu())
            a->setParent(menu);
        if (a->menu())
            WireMenu(a->menu());
        else
            WireAction(a);
    }
}

// Each window gets a bar of its own, while the QMenus in it are shared, so a change to an item
// shows in all windows. Does nothing until sHasBar is set.
void AttachBar(WindowRef window)
{
    QWidget* w = WindowWidget(window);
    if (!w || !sHasBar)
        return;
    auto* bar = new QMenuBar(w);
    for (const auto& m : BarMenus())
        if (m)
            bar->addMenu(m);
    // A main window has a slot for the bar and a layout can reserve room for one; a plain widget
    // has neither.
    if (auto* main = qobject_cast<QMainWindow*>(w))
        main->setMenuBar(bar);
    else if (w->layout())
        w->layout()->setMenuBar(bar);
    else
        MakeRoomAtTop(w, bar);  // no layout to make room: the content moves below the bar
    Bars().push_back(bar);
}

void AddToEveryBar(QMenu* menu)
{
    for (const auto& bar : Bars())
        if (bar)
            bar->addMenu(menu);
}

// Walks every action of the bar's menus, submenus included.
template <class F>
bool ForEachBarAction(F&& f)
{
    // A std::function because the walk calls itself for submenus. Returning true from f stops the
    // whole walk, at whatever depth.
    std::function<bool(QMenu*)> walk = [&](QMenu* m) {
        for (QAction* a : m->actions()) {
            // An entry with a submenu is walked into and not itself passed to f, so m is the menu
            // that directly holds a.
            if (a->menu() ? walk(a->menu()) : f(m, a))
                return true;
        }
        return false;
    };
    for (const auto& m : BarMenus())
        if (m && walk(m))
            return true;
    return false;
}

// The first match in walk order wins: if two items carry the same command, the functions that work
// by command reach only the earlier one. Menus that are not in the bar are not searched.
QAction* FindCommand(FourCC command, QMenu** outMenu = nullptr)
{
    QAction* found = nullptr;
    ForEachBarAction([&](QMenu* m, QAction* a) {
        if (CommandOf(a) != command)
            return false;
        found = a;
        if (outMenu)
            *outMenu = m;
        return true;
    });
    return found;
}

void UpdateEditCommands()
{
    QWidget* field = FocusedTextField();
    ForEachBarAction([field](QMenu*, QAction* a) {
        if (const EditCommand* edit = FindEditCommand(CommandOf(a)))
            a->setEnabled(field && CanEdit(field, edit->action));
        // False keeps the walk going, as the same command may appear on several items.
        return false;
    });
}

// The Edit items follow the focus, so that a disabled item never
// swallows its shortcut while a field could take it.
void FollowEditFocus()
{
    // Connecting once is enough, because the handler looks up the bar's menus afresh. Without an
    // application object nothing is marked, so a later call can still connect.
    static bool sFollowing = false;
    if (sFollowing || !qApp)
        return;
    sFollowing = true;
    QObject::connect(qApp, &QApplication::focusChanged, qApp, [] { UpdateEditCommands(); });
}

// A widget that is not shown here and owns the menus, so they do not die with a window or a loaded
// interface file. It is made on first use and again if it has been destroyed.
QWidget* MenuHolder()
{
    static QPointer<QWidget> sHolder;
    if (!sHolder)
        sHolder = new QWidget;
    return sHolder;
}

// The caller owns the loaded widget, and whatever is not moved to another parent is destroyed with
// it when the caller returns.
std::unique_ptr<QWidget> LoadUi(const std::string& nib, const std::string& name)
{
    return std::unique_ptr<QWidget>(LoadInterfaceWidget(nib, name));
}

}  // namespace

OSStatus SetMenuBarFromNib(const std::string& nibName, const std::string& menuBarName)
{
    InitApplication();
    auto widget = LoadUi(nibName, menuBarName);
    QMenuBar* loaded = widget ? widget->findChild<QMenuBar*>() : nullptr;
    if (!loaded)
        return resNotFound;
    BarMenus().clear();
    for (QAction* a : loaded->actions()) {
        QMenu* m = a->menu();
        if (!m)
            continue;
        // Must happen before the loaded widget goes away at the end of this function. The flags
        // are passed along because setParent without them resets the window type, and the menu
        // would stop being a pop-up.
        m->setParent(MenuHolder(), m->windowFlags());
        WireMenu(m);
        // Selecting text does not move the focus, so focusChanged alone would leave Cut and Copy
        // stale when the menu opens.
        QObject::connect(m, &QMenu::aboutToShow, m, [] { UpdateEditCommands(); });
        BarMenus().push_back(m);
    }
    // Has to come before the AttachBar calls below, which return at once while it is false.
    sHasBar = true;
    FollowEditFocus();
    UpdateEditCommands();
    SetDocumentWindowHook(&AttachBar);
    // Document windows that are open already get their bars here.
    for (WindowRef w : WindowsInOrder())
        if (GetWindowClass(w) == WindowClass::Document)
            AttachBar(w);
    return noErr;
}

bool HasMenuBar()
{
    return sHasBar;
}

// In global screen coordinates, as top, left, bottom, right: a bar 600 wide and 24 high at x 100,
// y 50 gives 50, 100, 74, 700. An empty Rect when the window has no bar.
Rect GetWindowMenuBarBounds(WindowRef window)
{
    QWidget* w = WindowWidget(window);
    for (const auto& bar : Bars())
        if (bar && w && bar->parentWidget() == w) {
            const QPoint corner = bar->mapToGlobal(QPoint(0, 0));
            return {int16_t(corner.y()), int16_t(corner.x()), int16_t(corner.y() + bar->height()),
                    int16_t(corner.x() + bar->width())};
        }
    return {};
}

std::vector<MenuRef> GetMenuBarMenus()
{
    std::vector<MenuRef> menus;
    for (const auto& m : BarMenus())
        if (m)
            menus.push_back(R(m));
    return menus;
}

MenuRef GetMenuByName(const std::string& nameOrTitle)
{
    const QString key = QString::fromStdString(nameOrTitle);
    // The ampersand that marks a mnemonic is removed from the title only, so a menu titled "&File"
    // is found as "File".
    for (const auto& m : BarMenus())
        if (m && (m->objectName() == key || m->title().remove('&') == key))
            return R(m);
    return nullptr;
}

MenuRef GetHelpMenu()
{
    for (const auto& m : BarMenus())
        if (m && (m->objectName() == "menuHelp" || m->property("role").toString() == "help"))
            return R(m);
    return nullptr;
}

// The items are rebuilt each time the menu is about to show, so the menu counts 0 items before its
// first opening and an index into it holds only until the next one. They carry no command and act
// directly on the windows.
OSStatus CreateStandardWindowMenu(MenuRef* outMenu)
{
    InitApplication();
    auto* menu = new QMenu("Window", MenuHolder());
    menu->setObjectName("menuWindow");
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] {
        // Deletes the previous items, which the menu owns, so window titles, order and the mark
        // for the front window are current at each opening.
        menu->clear();
        QAction* minimize = menu->addAction("Minimize");
        minimize->setShortcut(QKeySequence("Ctrl+M"));
        QObject::connect(minimize, &QAction::triggered, [] {
            if (QWidget* w = WindowWidget(FrontNonFloatingWindow()))
                w->showMinimized();
        });
        menu->addSeparator();
        for (WindowRef w : WindowsInOrder()) {
            if (GetWindowClass(w) != WindowClass::Document || !IsWindowVisible(w))
                continue;
            QAction* item = menu->addAction(QString::fromStdString(GetWindowTitle(w)));
            item->setCheckable(true);
            item->setChecked(w == FrontNonFloatingWindow());
            // The window may close while its item still exists; the weak reference then gives null
            // and choosing the item does nothing.
            const WeakWindowRef weak(w);
            QObject::connect(item, &QAction::triggered, [weak] {
                if (WindowRef target = weak.get())
                    SelectWindow(target);
            });
        }
    });
    BarMenus().push_back(menu);
    AddToEveryBar(menu);
    if (outMenu)
        *outMenu = R(menu);
    return noErr;
}

// The menu comes back wired but outside the bar: functions that work by command do not find its
// items until InsertMenuInBar is called. *outMenu stays null on failure.
OSStatus CreateMenuFromNib(const std::string& nibName, const std::string& menuName, MenuRef* outMenu)
{
    if (!outMenu)
        return paramErr;
    *outMenu = nullptr;
    InitApplication();
    auto widget = LoadUi(nibName, menuName);
    QMenu* menu = widget ? widget->findChild<QMenu*>() : nullptr;
    if (!menu)
        return resNotFound;
    menu->setParent(MenuHolder(), menu->windowFlags());
    WireMenu(menu);
    *outMenu = R(menu);
    return noErr;
}

MenuRef NewMenu(const std::string& title)
{
    InitApplication();
    auto* menu = new QMenu(QString::fromStdString(title), MenuHolder());
    return R(menu);
}

void InsertMenuInBar(MenuRef menu)
{
    if (!Q(menu))
        return;
    // The list serves bars made later; AddToEveryBar covers the ones that exist now.
    BarMenus().push_back(Q(menu));
    AddToEveryBar(Q(menu));
}

namespace {
std::function<FourCC(MenuRef, int, int)> sContextualMenuHook;
}  // namespace

void SetContextualMenuHook(std::function<FourCC(MenuRef menu, int x, int y)> hook)
{
    sContextualMenuHook = std::move(hook);
}

FourCC PopUpContextualMenu(MenuRef menu, int x, int y)
{
    QMenu* m = Q(menu);
    if (!m)
        return 0;
    // With a hook set, no menu opens and the hook's answer is returned as the chosen command.
    if (sContextualMenuHook)
        return sContextualMenuHook(menu, x, y);
    // The chosen item's command is returned, not sent.
    for (QAction* a : m->actions())
        a->blockSignals(true);
    // Blocks until the menu closes and returns null if it was dismissed, which gives 0 below. The
    // direct items' signals are off meanwhile, so their triggered signal does not reach
    // SendMenuCommand and the command is not handled twice.
    QAction* chosen = m->exec(QPoint(x, y));
    for (QAction* a : m->actions())
        a->blockSignals(false);
    return chosen ? CommandOf(chosen) : 0;
}

void DisposeMenu(MenuRef menu)
{
    QMenu* m = Q(menu);
    if (!m)
        return;
    auto& menus = BarMenus();
    // Taken out of the list at once, because the deletion below is deferred and the QPointer would
    // keep naming the menu until then.
    menus.erase(std::remove(menus.begin(), menus.end(), QPointer<QMenu>(m)), menus.end());
    // Deferred to the event loop, so a menu can be disposed of from the handler of one of its own
    // items.
    m->deleteLater();
}

std::string GetMenuTitle(MenuRef menu)
{
    return Q(menu) ? Q(menu)->title().remove('&').toStdString() : std::string();
}

int CountMenuItems(MenuRef menu)
{
    return Q(menu) ? int(Q(menu)->actions().size()) : 0;
}

// Returns the new item's 1-based index, which for an appended item equals the count, or 0 for a
// null menu.
int AppendMenuItem(MenuRef menu, const std::string& text, FourCC command)
{
    QMenu* m = Q(menu);
    if (!m)
        return 0;
    QAction* a = m->addAction(QString::fromStdString(text));
    if (command)
        a->setProperty(kCommandProperty, QString::fromStdString(FourCCToString(command)));
    // After the command is set, since wiring checks availability by command.
    WireAction(a);
    return int(m->actions().size());
}

// An index with no item appends, because insertAction with a null action adds at the end. With 3
// items, beforeIndex 2 returns 2 and beforeIndex 9 returns 4.
int InsertMenuItem(MenuRef menu, const std::string& text, int beforeIndex, FourCC command)
{
    QMenu* m = Q(menu);
    if (!m)
        return 0;
    QAction* before = ItemAt(menu, beforeIndex);
    auto* a = new QAction(QString::fromStdString(text), m);
    if (command)
        a->setProperty(kCommandProperty, QString::fromStdString(FourCCToString(command)));
    m->insertAction(before, a);
    WireAction(a);
    return int(m->actions().indexOf(a) + 1);
}

void AppendMenuSeparator(MenuRef menu)
{
    if (QMenu* m = Q(menu))
        m->addSeparator();
}

void DeleteMenuItem(MenuRef menu, int index)
{
    if (QAction* a = ItemAt(menu, index)) {
        // Takes effect immediately, so the items after it move down one index before the action
        // itself is deleted.
        Q(menu)->removeAction(a);
        // An entry that opens a submenu is owned by that submenu; it is only taken out here, and
        // the submenu lives on.
        if (a->parent() == Q(menu))
            a->deleteLater();
    }
}

std::string GetMenuItemText(MenuRef menu, int index)
{
    QAction* a = ItemAt(menu, index);
    return a ? a->text().remove('&').toStdString() : std::string();
}

void SetMenuItemText(MenuRef menu, int index, const std::string& text)
{
    if (QAction* a = ItemAt(menu, index))
        a->setText(QString::fromStdString(text));
}

FourCC GetMenuItemCommandID(MenuRef menu, int index)
{
    QAction* a = ItemAt(menu, index);
    return a ? CommandOf(a) : 0;
}

void SetMenuItemKeyEquivalent(MenuRef menu, int index, const std::string& shortcut)
{
    if (QAction* a = ItemAt(menu, index))
        a->setShortcut(QKeySequence(QString::fromStdString(shortcut)));
}

std::string GetMenuItemKeyEquivalent(MenuRef menu, int index)
{
    QAction* a = ItemAt(menu, index);
    return a ? a->shortcut().toString().toStdString() : std::string();
}

// Whatever the character, Qt shows its own check mark, so GetMenuItemMark reports kCheckMark for
// any mark but kNoMark.
void SetMenuItemMark(MenuRef menu, int index, char mark)
{
    if (QAction* a = ItemAt(menu, index)) {
        a->setCheckable(mark != kNoMark);
        a->setChecked(mark != kNoMark);
    }
}

char GetMenuItemMark(MenuRef menu, int index)
{
    QAction* a = ItemAt(menu, index);
    return a && a->isChecked() ? kCheckMark : kNoMark;
}

// A request, not a guarantee: the item stays disabled while the hook calls its command
// unavailable, and IsMenuItemEnabled reports that actual state.
void EnableMenuItem(MenuRef menu, int index)
{
    if (QAction* a = ItemAt(menu, index))
        SetCommandActionEnabled(a, true);
}

void DisableMenuItem(MenuRef menu, int index)
{
    if (QAction* a = ItemAt(menu, index))
        SetCommandActionEnabled(a, false);
}

bool IsMenuItemEnabled(MenuRef menu, int index)
{
    QAction* a = ItemAt(menu, index);
    return a && a->isEnabled();
}

void SetMenuItemHierarchicalMenu(MenuRef menu, int index, MenuRef submenu)
{
    QAction* a = ItemAt(menu, index);
    if (a && Q(submenu))
        a->setMenu(Q(submenu));
}

// For an item in a submenu, the menu returned is that submenu and the index counts within it.
// Either out pointer may be null.
OSStatus GetIndMenuItemWithCommandID(FourCC command, MenuRef* outMenu, int* outIndex)
{
    QMenu* menu = nullptr;
    QAction* a = FindCommand(command, &menu);
    if (!a)
        return errAENoSuchObject;
    if (outMenu)
        *outMenu = R(menu);
    if (outIndex)
        *outIndex = int(menu->actions().indexOf(a) + 1);
    return noErr;
}

void EnableMenuCommand(FourCC command)
{
    if (QAction* a = FindCommand(command))
        SetCommandActionEnabled(a, true);
}

void DisableMenuCommand(FourCC command)
{
    if (QAction* a = FindCommand(command))
        SetCommandActionEnabled(a, false);
}

bool IsMenuCommandEnabled(FourCC command)
{
    if (FindEditCommand(command))
        UpdateEditCommands();  // they follow the focus, which moves without telling
    QAction* a = FindCommand(command);
    return a && a->isEnabled();
}

void SetMenuCommandMark(FourCC command, char mark)
{
    if (QAction* a = FindCommand(command)) {
        a->setCheckable(mark != kNoMark);
        a->setChecked(mark != kNoMark);
    }
}

char GetMenuCommandMark(FourCC command)
{
    QAction* a = FindCommand(command);
    return a && a->isChecked() ? kCheckMark : kNoMark;
}

// Triggers the action as a user's choice would, through WireAction's connection. noErr means the
// item was triggered, not that a handler took the command.
OSStatus ProcessMenuCommand(FourCC command)
{
    QAction* a = FindCommand(command);
    if (!a)
        return errAENoSuchObject;
    if (!a->isEnabled())
        return eventNotHandledErr;
    a->trigger();
    return noErr;
}

OSStatus ProcessMenuItem(MenuRef menu, int index)
{
    QAction* a = ItemAt(menu, index);
    // Separators and entries without a command are refused here, though they have a valid index.
    if (!a || !CommandOf(a))
        return errAENoSuchObject;
    if (!a->isEnabled())
        return eventNotHandledErr;
    a->trigger();
    return noErr;
}

// ---- Command availability -----------------------------------------------------

void SetCommandAvailabilityHook(CommandAvailabilityProc hook)
{
    sAvailability = hook;
    // Applies the new hook, or its removal, to existing items right away.
    RefreshCommandAvailability();
}

bool IsCommandAvailable(FourCC command)
{
    return !sAvailability || command == 0 || sAvailability(command);
}

// Records the program's wish apart from the result. Wanted but unavailable: disabled and held, so
// a refresh can enable it later. Not wanted: disabled and not held, so a refresh leaves it
// disabled. Calling setEnabled directly would lose that difference.
void SetCommandActionEnabled(QAction* action, bool wanted)
{
    if (!action)
        return;
    const bool available = IsCommandAvailable(CommandOf(action));
    action->setProperty(kHeldProperty, wanted && !available);
    action->setEnabled(wanted && available);
}

void SetCommandWidgetEnabled(QWidget* widget, bool wanted)
{
    if (!widget)
        return;
    const QString command = widget->property(kCommandProperty).toString();
    // A widget without a command simply follows the program's wish.
    const bool available = command.isEmpty() || IsCommandAvailable(FourCCFromString(command.toStdString()));
    widget->setProperty(kHeldProperty, wanted && !available);
    widget->setEnabled(wanted && available);
}

void RefreshCommandAvailability()
{
    auto refresh = [](QAction* a) {
        if (!CommandOf(a))
            return;
        // Enabled, or held disabled: the program wants it enabled.
        const bool wanted = a->isEnabled() || a->property(kHeldProperty).toBool();
        SetCommandActionEnabled(a, wanted);
    };
    ForEachBarAction([&](QMenu*, QAction* a) {
        refresh(a);
        return false;
    });
    // Reaches menus outside the bar too, such as contextual ones. Bar items owned by the holder's
    // menus are refreshed twice, which changes nothing if the hook answers the same, as the wish
    // is preserved.
    if (QWidget* holder = MenuHolder())
        for (QAction* a : holder->findChildren<QAction*>())
            refresh(a);
    RefreshCommandWidgets();
}

}  // namespace toolbox
