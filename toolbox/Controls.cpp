// Controls: widgets named "SIGN:id" inside a window.
#include "toolbox/Controls.h"

#include "toolbox/WindowsQt.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <unordered_map>

namespace toolbox {

// Maps control calls onto Qt widgets. The first time a widget is asked for, ControlFromWidget
// makes its ControlData record, stores it in a static map and connects the widget's signals; a
// ControlRef points to that record and is valid until the widget is destroyed. The accessors fetch
// the widget through W and try one Qt class after another, doing nothing or answering an empty
// value when none fits. User actions travel the other way: signals and event filters build an
// Event and send it to the control's event target, which is made on first use.
class KeyFilter;

// Members are destroyed from the last to the first, so the draw hook and the key filter are gone
// before the target they send to.
struct ControlData {
    QPointer<QWidget> widget;
    ControlID id{0, 0};
    std::unique_ptr<EventTarget> target;
    std::unique_ptr<KeyFilter> keyFilter;
    std::function<void(ControlRef)> sliderAction;
    // Set once by EnableTabControlEvents, and also its mark that the events are already on.
    std::unique_ptr<QObject> drawHook;
};

namespace {

// Keyed by the widget's address. An entry must go when its widget does, or a later widget at the
// same address would be given the old record.
std::unordered_map<QWidget*, std::unique_ptr<ControlData>>& Records()
{
    static std::unordered_map<QWidget*, std::unique_ptr<ControlData>> sRecords;
    return sRecords;
}

// "SIGN:12" gives signature 'SIGN' and id 12. The first colon must follow one to four characters
// and the rest must be a whole number; otherwise *id is left untouched.
bool ParseControlName(const QString& name, ControlID* id)
{
    const int colon = name.indexOf(':');
    if (colon < 1 || colon > 4)
        return false;
    bool ok = false;
    const int number = name.mid(colon + 1).toInt(&ok);
    if (!ok)
        return false;
    id->signature = FourCCFromString(name.left(colon).toStdString());
    id->id = number;
    return true;
}

// Null for a null reference and for a widget that is gone. qobject_cast passes null through, so
// callers can cast the result without testing it first.
QWidget* W(ControlRef c)
{
    return c ? c->widget.data() : nullptr;
}

// The order of this list is the numbering of the group: the button at index 0 is value 1 in
// GetControlValue and SetControlValue.
std::vector<QRadioButton*> RadioButtons(QWidget* group)
{
    std::vector<QRadioButton*> buttons;
    for (QRadioButton* b : group->findChildren<QRadioButton*>())
        buttons.push_back(b);
    return buttons;
}

// A control of this window itself: a sheet shown on it is a child widget
// too, but its controls are the sheet's.
QWidget* FindOwnControl(QWidget* root, const QString& name)
{
    if (root->objectName() == name)
        return root;
    for (QWidget* w : root->findChildren<QWidget*>(name))
        if (w->window() == root)
            return w;
    return nullptr;
}

// A widget without the property answers false. Callers test this before the widget's class,
// because the group's container may be of a class that has a value of its own.
bool IsRadioGroup(QWidget* w)
{
    return w->property("radioGroup").toBool();
}

uint32_t ModifiersOf(Qt::KeyboardModifiers m)
{
    uint32_t bits = 0;
    // Qt swaps Control and Meta on no platform but macOS: the Command key
    // of the shortcuts is Control here.
    if (m & Qt::ControlModifier)
        bits |= cmdKey;
    if (m & Qt::ShiftModifier)
        bits |= shiftKey;
    if (m & Qt::AltModifier)
        bits |= optionKey;
    if (m & Qt::MetaModifier)
        bits |= controlKey;
    if (m & Qt::KeypadModifier)
        bits |= kEventKeyModifierNumLockMask;
    return bits;
}

// Editing and arrow keys get fixed codes whatever text Qt reports for them. Other keys give the
// first character of their text, or 0 when there is no text or the character lies outside Latin-1.
char CharCodeOf(const QKeyEvent* key)
{
    switch (key->key()) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab: return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Delete: return 0x7F;
    case Qt::Key_Left: return 0x1C;
    case Qt::Key_Right: return 0x1D;
    case Qt::Key_Up: return 0x1E;
    case Qt::Key_Down: return 0x1F;
    case Qt::Key_Escape: return 0x1B;
    default: break;
    }
    const QString text = key->text();
    return text.isEmpty() ? 0 : char(text.at(0).toLatin1());
}

}  // namespace

// Raw key-downs reach the control's handlers first; noErr swallows the key.
class KeyFilter : public QObject {
public:
    explicit KeyFilter(ControlRef c) : fControl(c) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        Event e(kEventClassKeyboard, key->isAutoRepeat() ? kEventRawKeyRepeat : kEventRawKeyDown);
        const char ch = CharCodeOf(key);
        e.Set(kEventParamKeyMacCharCodes, typeChar, ch);
        e.Set(kEventParamKeyCode, typeUInt32, uint32_t(key->nativeScanCode()));
        e.Set(kEventParamKeyModifiers, typeUInt32, ModifiersOf(key->modifiers()));
        // The target exists here, as GetControlEventTarget makes it before installing this filter.
        // Any answer but noErr lets the widget handle the key as usual.
        return fControl->target->send(e) == noErr;
    }

private:
    ControlRef fControl;
};

// Returns the same reference for a widget each time. Signals are connected only when the record is
// made, so a button or slider that was never asked for sends no events from here.
ControlRef ControlFromWidget(QWidget* widget)
{
    if (!widget)
        return nullptr;
    auto& records = Records();
    auto it = records.find(widget);
    if (it != records.end())
        return it->second.get();
    auto record = std::make_unique<ControlData>();
    record->widget = widget;
    // A widget whose name does not parse still gets a record, with the id {0, 0}.
    ParseControlName(widget->objectName(), &record->id);
    // The record lives on the heap and only its owner moves into the map, so c stays valid when
    // the map grows.
    ControlRef c = record.get();
    records[widget] = std::move(record);
    // The widget is half destroyed when this runs, so its address serves as a key and nothing
    // more.
    QObject::connect(widget, &QObject::destroyed, [widget] { Records().erase(widget); });
    // A button with a "command" property is left out: its clicks send no kEventControlHit from
    // here.
    if (auto* button = qobject_cast<QAbstractButton*>(widget); button && button->property("command").isNull()) {
        QObject::connect(button, &QAbstractButton::clicked, button, [c] {
            Event e(kEventClassControl, kEventControlHit);
            e.Set(kEventParamDirectObject, typeControlRef, c);
            GetControlEventTarget(c)->send(e);
        });
    }
    if (auto* slider = qobject_cast<QAbstractSlider*>(widget)) {
        const auto send = [c](uint32_t kind) {
            Event e(kEventClassControl, kind);
            e.Set(kEventParamDirectObject, typeControlRef, c);
            GetControlEventTarget(c)->send(e);
        };
        QObject::connect(slider, &QAbstractSlider::sliderMoved, slider,
                         [send](int) { send(kEventControlIndicatorMoved); });
        // valueChanged also follows the program's own changes, so SetControlValue on a slider
        // sends this event too when the value differs.
        QObject::connect(slider, &QAbstractSlider::valueChanged, slider,
                         [send](int) { send(kEventControlValueFieldChanged); });
    }
    return c;
}

// The slider is marked as held before it moves, because Qt emits sliderMoved only for a held
// slider. Releasing it lets the value catch up with the thumb where tracking is off; without
// release it stays held for the next call.
void DragSliderThumb(ControlRef c, int32_t position, bool release)
{
    auto* slider = qobject_cast<QAbstractSlider*>(W(c));
    if (!slider)
        return;
    slider->setSliderDown(true);
    slider->setSliderPosition(position);
    if (release)
        slider->setSliderDown(false);
}

QWidget* ControlWidget(ControlRef c)
{
    return W(c);
}

OSStatus GetControlByID(WindowRef window, ControlID id, ControlRef* out)
{
    if (out)
        *out = nullptr;
    QWidget* root = WindowWidget(window);
    // A missing window is reported first, even when out is null as well.
    if (!root || !out)
        return root ? paramErr : errUnknownWindow;
    // The name is built the way ParseControlName reads it: signature 'SIGN' with id 12 looks for
    // "SIGN:12".
    const QString name = QString::fromStdString(FourCCToString(id.signature)) + ":" + QString::number(id.id);
    QWidget* widget = FindOwnControl(root, name);
    if (!widget) {
        // Signatures with trailing blanks may be written without them.
        const QString trimmed = name.section(':', 0, 0).trimmed() + ":" + QString::number(id.id);
        widget = FindOwnControl(root, trimmed);
    }
    if (!widget)
        return errUnknownControl;
    *out = ControlFromWidget(widget);
    return noErr;
}

WindowRef GetControlOwner(ControlRef c)
{
    return W(c) ? WindowFromWidget(W(c)) : nullptr;
}

ControlID GetControlID(ControlRef c)
{
    return c ? c->id : ControlID{0, 0};
}

// The first call makes the target and installs the key filter, so key presses reach handlers only
// after someone has asked for the target.
EventTarget* GetControlEventTarget(ControlRef c)
{
    if (!c)
        return nullptr;
    if (!c->target) {
        c->target = std::make_unique<EventTarget>(GetWindowEventTarget(GetControlOwner(c)));
        c->keyFilter = std::make_unique<KeyFilter>(c);
        if (QWidget* w = W(c))
            w->installEventFilter(c->keyFilter.get());
    } else {
        // The owner is looked up again at each call, so a widget that has moved to another window
        // gets that window's target as parent.
        c->target->setParent(GetWindowEventTarget(GetControlOwner(c)));
    }
    return c->target.get();
}

// Spin boxes and date fields answer the text as displayed, including a prefix or suffix. A widget
// of no listed class gives an empty text.
std::string GetControlText(ControlRef c)
{
    QWidget* w = W(c);
    if (!w)
        return {};
    QString text;
    if (auto* e = qobject_cast<QLineEdit*>(w))
        text = e->text();
    else if (auto* t = qobject_cast<QTextEdit*>(w))
        text = t->toPlainText();
    else if (auto* p = qobject_cast<QPlainTextEdit*>(w))
        text = p->toPlainText();
    else if (auto* l = qobject_cast<QLabel*>(w))
        text = l->text();
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
        text = b->text();
    else if (auto* cb = qobject_cast<QComboBox*>(w))
        text = cb->currentText();
    else if (auto* g = qobject_cast<QGroupBox*>(w))
        text = g->title();
    else if (auto* s = qobject_cast<QAbstractSpinBox*>(w))
        text = s->text();
    return text.toStdString();
}

// Spin boxes, date fields and popups that are not editable are left unchanged, although
// GetControlText can read them.
void SetControlText(ControlRef c, const std::string& s)
{
    QWidget* w = W(c);
    if (!w)
        return;
    const QString text = QString::fromStdString(s);
    if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(text);
    else if (auto* t = qobject_cast<QTextEdit*>(w))
        t->setPlainText(text);
    else if (auto* p = qobject_cast<QPlainTextEdit*>(w))
        p->setPlainText(text);
    else if (auto* l = qobject_cast<QLabel*>(w)) {
        // Text set at run time comes from pages and files: a "<b>" or an
        // "<img src=...>" in it is shown as written, never rendered.
        l->setTextFormat(Qt::PlainText);
        l->setText(text);
    } else if (auto* b = qobject_cast<QAbstractButton*>(w))
        b->setText(text);
    else if (auto* cb = qobject_cast<QComboBox*>(w); cb && cb->isEditable())
        cb->setEditText(text);
    else if (auto* g = qobject_cast<QGroupBox*>(w))
        g->setTitle(text);
}

std::string GetControlPasswordText(ControlRef c)
{
    auto* e = qobject_cast<QLineEdit*>(W(c));
    return e ? e->text().toStdString() : std::string();
}

// Choices count from 1: the second radio button, popup item or tab is 2, and 0 means that none is
// chosen. Buttons and group boxes answer 1 when checked, otherwise 0.
int32_t GetControlValue(ControlRef c)
{
    QWidget* w = W(c);
    if (!w)
        return 0;
    if (IsRadioGroup(w)) {
        const auto buttons = RadioButtons(w);
        for (size_t i = 0; i < buttons.size(); ++i)
            if (buttons[i]->isChecked())
                return int32_t(i + 1);
        return 0;
    }
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->isChecked() ? 1 : 0;
    // The thumb's position: while it is dragged the value may lag behind.
    if (auto* s = qobject_cast<QAbstractSlider*>(w))
        return s->sliderPosition();
    if (auto* sp = qobject_cast<QSpinBox*>(w))
        return sp->value();
    if (auto* p = qobject_cast<QProgressBar*>(w))
        return p->value();
    if (auto* cb = qobject_cast<QComboBox*>(w))
        return cb->currentIndex() + 1;
    if (auto* t = qobject_cast<QTabWidget*>(w))
        return t->currentIndex() + 1;
    if (auto* g = qobject_cast<QGroupBox*>(w))
        return g->isChecked() ? 1 : 0;
    return 0;
}

namespace {
// The clock's epoch, as a calendar day.
const QDate kDateEpoch(1904, 1, 1);
}  // namespace

// Counts whole days since the epoch and adds the time of day: January 2, 1904 at 01:00:05 is 86400
// + 3605 = 90005. Dates before the epoch or beyond 32 bits (early February 2040) give 0, the same
// answer as the epoch itself.
uint32_t GetControlDateSeconds(ControlRef c)
{
    auto* edit = qobject_cast<QDateTimeEdit*>(W(c));
    if (!edit)
        return 0;
    const QDateTime shown = edit->dateTime();
    const qint64 days = kDateEpoch.daysTo(shown.date());
    const qint64 seconds = days * 86400 + shown.time().msecsSinceStartOfDay() / 1000;
    return seconds < 0 || seconds > qint64(UINT32_MAX) ? 0 : uint32_t(seconds);
}

void SetControlDateSeconds(ControlRef c, uint32_t seconds)
{
    auto* edit = qobject_cast<QDateTimeEdit*>(W(c));
    if (!edit)
        return;
    // Local time without daylight-saving gaps: the seconds are a wall clock.
    const QDate day = kDateEpoch.addDays(qint64(seconds / 86400));
    // 90005 splits into day 1 and 3605 seconds, 01:00:05. The remainder is at most 86399, so it
    // fits an int and never wraps past midnight.
    const QTime time = QTime(0, 0).addSecs(int(seconds % 86400));
    edit->setTimeSpec(Qt::UTC);
    edit->setDateTime(QDateTime(day, time, Qt::UTC));
}

// Set the limits before the value: Qt holds a slider or spin box within its range, and a progress
// bar ignores a value outside it. Checking a button here emits no clicked signal, so it sends no
// kEventControlHit.
void SetControlValue(ControlRef c, int32_t value)
{
    QWidget* w = W(c);
    if (!w)
        return;
    if (IsRadioGroup(w)) {
        const auto buttons = RadioButtons(w);
        for (size_t i = 0; i < buttons.size(); ++i)
            buttons[i]->setChecked(int32_t(i + 1) == value);
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        b->setChecked(value != 0);
    } else if (auto* s = qobject_cast<QAbstractSlider*>(w)) {
        s->setValue(value);
    } else if (auto* sp = qobject_cast<QSpinBox*>(w)) {
        sp->setValue(value);
    } else if (auto* p = qobject_cast<QProgressBar*>(w)) {
        p->setValue(value);
    } else if (auto* cb = qobject_cast<QComboBox*>(w)) {
        // Numbers outside the list are ignored, so 0 does not clear the choice.
        if (value >= 1 && value <= cb->count())
            cb->setCurrentIndex(value - 1);
    } else if (auto* t = qobject_cast<QTabWidget*>(w)) {
        if (value >= 1 && value <= t->count())
            t->setCurrentIndex(value - 1);
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
        g->setChecked(value != 0);
    }
}

// Popups and tab views start at 1 to match their values. Everything else without a range of its
// own, a null control included, answers 0.
int32_t GetControlMinimum(ControlRef c)
{
    QWidget* w = W(c);
    if (auto* s = qobject_cast<QAbstractSlider*>(w))
        return s->minimum();
    if (auto* sp = qobject_cast<QSpinBox*>(w))
        return sp->minimum();
    if (auto* p = qobject_cast<QProgressBar*>(w))
        return p->minimum();
    if (qobject_cast<QComboBox*>(w) || qobject_cast<QTabWidget*>(w))
        return 1;
    return 0;
}

// Qt keeps the range in order: a minimum above the present maximum raises the maximum with it.
void SetControlMinimum(ControlRef c, int32_t value)
{
    QWidget* w = W(c);
    if (auto* s = qobject_cast<QAbstractSlider*>(w))
        s->setMinimum(value);
    else if (auto* sp = qobject_cast<QSpinBox*>(w))
        sp->setMinimum(value);
    else if (auto* p = qobject_cast<QProgressBar*>(w))
        p->setMinimum(value);
}

int32_t GetControlMaximum(ControlRef c)
{
    QWidget* w = W(c);
    if (!w)
        return 0;
    if (auto* s = qobject_cast<QAbstractSlider*>(w))
        return s->maximum();
    if (auto* sp = qobject_cast<QSpinBox*>(w))
        return sp->maximum();
    if (auto* p = qobject_cast<QProgressBar*>(w))
        return p->maximum();
    // An empty popup answers 0, below its minimum of 1.
    if (auto* cb = qobject_cast<QComboBox*>(w))
        return cb->count();
    if (auto* t = qobject_cast<QTabWidget*>(w))
        return t->count();
    if (IsRadioGroup(w))
        return int32_t(RadioButtons(w).size());
    if (qobject_cast<QAbstractButton*>(w))
        return 1;
    return 0;
}

void SetControlMaximum(ControlRef c, int32_t value)
{
    QWidget* w = W(c);
    // A tab view's maximum is its number of tabs: new ones start untitled.
    if (auto* t = qobject_cast<QTabWidget*>(w)) {
        // The request is held to 0 to 256, so a wild value cannot create endless pages.
        const int count = std::clamp(value, 0, 256);
        while (t->count() < count)
            t->addTab(new QWidget, QString());
        // Deleting a page removes its tab, which is what ends this loop. Going from 5 tabs to 3
        // deletes the fifth and then the fourth, with every control on them.
        while (t->count() > count && t->count() > 0)
            delete t->widget(t->count() - 1);
        return;
    }
    if (auto* s = qobject_cast<QAbstractSlider*>(w))
        s->setMaximum(value);
    else if (auto* sp = qobject_cast<QSpinBox*>(w))
        sp->setMaximum(value);
    else if (auto* p = qobject_cast<QProgressBar*>(w))
        p->setMaximum(value);
}

void EnableControl(ControlRef c)
{
    SetCommandWidgetEnabled(W(c), true);
}

void DisableControl(ControlRef c)
{
    SetCommandWidgetEnabled(W(c), false);
}

// Also false when a parent of the widget is disabled.
bool IsControlEnabled(ControlRef c)
{
    return W(c) && W(c)->isEnabled();
}

void ShowControl(ControlRef c)
{
    if (QWidget* w = W(c))
        w->setVisible(true);
}

void HideControl(ControlRef c)
{
    if (QWidget* w = W(c))
        w->setVisible(false);
}

bool IsControlVisible(ControlRef c)
{
    // A control of a hidden window still counts as shown when it would be.
    return W(c) && !W(c)->isHidden();
}

int CountTabs(ControlRef c)
{
    auto* t = qobject_cast<QTabWidget*>(W(c));
    return t ? t->count() : 0;
}

void SetTabTitle(ControlRef c, int tabIndex, const std::string& title)
{
    if (auto* t = qobject_cast<QTabWidget*>(W(c)); t && tabIndex >= 1 && tabIndex <= t->count())
        t->setTabText(tabIndex - 1, QString::fromStdString(title));
}

std::string GetTabTitle(ControlRef c, int tabIndex)
{
    if (auto* t = qobject_cast<QTabWidget*>(W(c)); t && tabIndex >= 1 && tabIndex <= t->count())
        return t->tabText(tabIndex - 1).toStdString();
    return {};
}

// Plays a user's click: the signal goes out first, for the handler that EnableTabControlEvents
// connects. The tab is then selected here, so the call also works on a tab view without those
// events.
void ClickTab(ControlRef c, int tabIndex)
{
    auto* t = qobject_cast<QTabWidget*>(W(c));
    if (!t || tabIndex < 1 || tabIndex > t->count())
        return;
    emit t->tabBarClicked(tabIndex - 1);
    t->setCurrentIndex(tabIndex - 1);
}

void ChoosePopupItem(ControlRef c, int itemIndex)
{
    auto* cb = qobject_cast<QComboBox*>(W(c));
    if (!cb || itemIndex < 1 || itemIndex > cb->count())
        return;
    // The index changes first, so a handler of activated reads the new choice. Qt emits activated
    // only for a user's choice, hence the emit by hand.
    cb->setCurrentIndex(itemIndex - 1);
    emit cb->activated(itemIndex - 1);
}

// The earlier choice is not kept. With an empty list the popup has no current item and
// GetControlValue answers 0.
void SetPopupItems(ControlRef c, const std::vector<std::string>& items)
{
    auto* cb = qobject_cast<QComboBox*>(W(c));
    if (!cb)
        return;
    cb->clear();
    for (const auto& item : items)
        cb->addItem(QString::fromStdString(item));
}

std::vector<std::string> GetPopupItems(ControlRef c)
{
    std::vector<std::string> items;
    if (auto* cb = qobject_cast<QComboBox*>(W(c)))
        for (int i = 0; i < cb->count(); ++i)
            items.push_back(cb->itemText(i).toStdString());
    return items;
}

OSStatus GetControlProperty(ControlRef c, FourCC creator, FourCC tag, std::string* out)
{
    if (out)
        out->clear();
    QWidget* widget = W(c);
    if (!widget || !out)
        return paramErr;
    // The two codes are joined into one property name: 'ABCD' and 'efgh' read "ABCDefgh". A
    // property that exists but is empty is still noErr.
    const std::string name = FourCCToString(creator) + FourCCToString(tag);
    const QVariant value = widget->property(name.c_str());
    if (!value.isValid())
        return errControlPropertyNotFound;
    *out = value.toString().toStdString();
    return noErr;
}

void SetControlTextColor(ControlRef c, uint16_t red, uint16_t green, uint16_t blue)
{
    QWidget* w = W(c);
    if (!w)
        return;
    QPalette palette = w->palette();
    // The high byte of each component is kept: 0xFFFF becomes 255 and 0x8000 becomes 128.
    const QColor color(red >> 8, green >> 8, blue >> 8);
    // Labels, text fields and buttons draw their text with different palette roles, so all three
    // are set.
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    w->setPalette(palette);
}

void SetKeyboardFocus(ControlRef c)
{
    if (QWidget* w = W(c))
        w->setFocus(Qt::OtherFocusReason);
}

// Lists the shown widgets with a colon in their name, leaving out those of a sheet on the window.
// Visibility is judged relative to the root, so a hidden window still lists its controls. Each one
// listed gets a record, and its buttons and sliders start to send events.
std::vector<ControlRef> GetWindowControls(WindowRef window)
{
    std::vector<ControlRef> controls;
    QWidget* root = WindowWidget(window);
    if (!root)
        return controls;
    for (QWidget* w : root->findChildren<QWidget*>())
        if (w->window() == root && w->objectName().contains(':') && w->isVisibleTo(root))
            controls.push_back(ControlFromWidget(w));
    return controls;
}

Rect GetControlBounds(ControlRef c)
{
    QWidget* w = W(c);
    if (!w)
        return {};
    const QPoint topLeft = ToContentCoordinates(w, QPoint(0, 0));
    // The order is top, left, bottom, right: an 80 by 24 widget at x 10, y 20 gives {20, 10, 44,
    // 90}.
    return Rect{int16_t(topLeft.y()), int16_t(topLeft.x()), int16_t(topLeft.y() + w->height()),
                int16_t(topLeft.x() + w->width())};
}

void SelectAllControlText(ControlRef c)
{
    if (auto* edit = qobject_cast<QLineEdit*>(W(c)))
        edit->selectAll();
    else if (auto* text = qobject_cast<QPlainTextEdit*>(W(c)))
        text->selectAll();
    else if (auto* rich = qobject_cast<QTextEdit*>(W(c)))
        rich->selectAll();
}

std::string GetControlSelectedText(ControlRef c)
{
    if (auto* edit = qobject_cast<QLineEdit*>(W(c)))
        return edit->selectedText().toStdString();
    // A text cursor separates selected paragraphs with U+2029 instead of a newline, so a selection
    // over several lines contains that character.
    if (auto* text = qobject_cast<QPlainTextEdit*>(W(c)))
        return text->textCursor().selectedText().toStdString();
    if (auto* rich = qobject_cast<QTextEdit*>(W(c)))
        return rich->textCursor().selectedText().toStdString();
    return {};
}

void DrawControlNow(ControlRef c)
{
    // repaint draws before it returns, where update would only queue the drawing.
    if (QWidget* w = W(c))
        w->repaint();
}

void SetSliderLiveAction(ControlRef c, std::function<void(ControlRef)> action)
{
    auto* slider = qobject_cast<QAbstractSlider*>(W(c));
    if (!slider)
        return;
    const bool first = !c->sliderAction;
    c->sliderAction = std::move(action);
    if (!first)
        return;
    // The action is read from the record at each change, so one put in place of another takes
    // effect without a new connection.
    QObject::connect(slider, &QAbstractSlider::valueChanged, slider, [c, slider](int) {
        // The program's own setValue is no drag.
        if (slider->isSliderDown() && c->sliderAction)
            c->sliderAction(c);
    });
}

// Leaves the slider held, which is what lets the live action run; ReleaseSlider must end the drag.
void DragSlider(ControlRef c, int32_t value)
{
    if (auto* slider = qobject_cast<QAbstractSlider*>(W(c))) {
        slider->setSliderDown(true);
        slider->setValue(value);
    }
}

void ReleaseSlider(ControlRef c)
{
    if (auto* slider = qobject_cast<QAbstractSlider*>(W(c)))
        slider->setSliderDown(false);  // emits sliderReleased
}

namespace {

// Sends the draw event once the tab control has painted itself.
class TabDrawHook : public QObject {
public:
    explicit TabDrawHook(ControlRef c) : fControl(c) {}
    bool eventFilter(QObject* object, QEvent* event) override
    {
        // The sendEvent below comes back through this filter. With fInside set, that inner pass
        // answers false and the widget paints itself.
        if (event->type() != QEvent::Paint || fInside)
            return false;
        fInside = true;
        QCoreApplication::sendEvent(object, event);  // the control's own drawing
        Event e(kEventClassControl, kEventControlDraw);
        e.Set(kEventParamDirectObject, typeControlRef, fControl);
        e.Set(kEventParamControlPart, typeControlPartCode, int16_t(kControlEntirePart));
        // Sent after the widget's own drawing, so that what a handler draws lies on top.
        fControl->target->send(e);
        fInside = false;
        // The control has already painted in the inner pass; false would make it paint again over
        // the handlers' drawing.
        return true;
    }

private:
    ControlRef fControl;
    bool fInside = false;
};

}  // namespace

// Calling it again changes nothing, as the draw hook is already there; a second connection would
// send each hit twice.
void EnableTabControlEvents(ControlRef c)
{
    auto* tabs = qobject_cast<QTabWidget*>(W(c));
    if (!tabs || c->drawHook)
        return;
    GetControlEventTarget(c);  // the target exists before any event
    QObject::connect(tabs, &QTabWidget::tabBarClicked, tabs, [c, tabs](int index) {
        // A click on the bar beside the tabs arrives as -1.
        if (index < 0)
            return;
        // The tab is selected before the event goes out, so a handler that asks for the value gets
        // the clicked tab. A click on the current tab sends a hit too.
        tabs->setCurrentIndex(index);
        Event e(kEventClassControl, kEventControlHit);
        e.Set(kEventParamDirectObject, typeControlRef, c);
        GetControlEventTarget(c)->send(e);
    });
    c->drawHook = std::make_unique<TabDrawHook>(c);
    tabs->installEventFilter(c->drawHook.get());
}

// The position counts from the parent widget's corner, while GetControlBounds answers in the
// window's content coordinates. A control with bindings returns to its remembered place at the
// parent's next resize unless SetControlBindings is called again after the move.
void MoveControl(ControlRef c, int left, int top)
{
    if (QWidget* w = W(c))
        w->move(left, top);
}

}  // namespace toolbox
