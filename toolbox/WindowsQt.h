// Internal to the toolbox: the Qt side of windows and controls, for the
// services that draw into or attach to them. Never included outside
// toolbox/.
#pragma once

#include "toolbox/Controls.h"
#include "toolbox/Windows.h"

#include <QPoint>

#include <string>

class QAction;
class QWidget;

namespace toolbox {

QWidget* WindowWidget(WindowRef window);
WindowRef WindowFromWidget(const QWidget* widget);  // the window a widget lies in
QWidget* ControlWidget(ControlRef control);
ControlRef ControlFromWidget(QWidget* widget);      // creates the record on first use

// The top widget of resources/interface/<nibName>/<name>.ui, owned by the
// caller; null when the file is missing or unreadable.
QWidget* LoadInterfaceWidget(const std::string& nibName, const std::string& name);

// Custom views: a widget of a registered view class (null for any other
// class), and the initialisation of the views of a loaded tree.
QWidget* CreateRegisteredViewWidget(const std::string& className, QWidget* parent);
void InitializeViewsInTree(QWidget* root);
// Enabling under the command availability hook (Menus.h): `wanted` is what
// the program asks for; an item or widget of an unavailable command stays
// disabled and remembers the wish. Widgets without a command are set as
// asked.
void SetCommandActionEnabled(QAction* action, bool wanted);
void SetCommandWidgetEnabled(QWidget* widget, bool wanted);
// Every window's command buttons and tab views, again (Windows.cpp).
void RefreshCommandWidgets();
// A child widget of `parent` as a window of class Overlay: shown, hidden,
// moved and disposed of like any window, but never in the activation order.
WindowRef AdoptOverlayChild(QWidget* widget, WindowRef parent);
void SetOverlayChildParent(WindowRef overlay, WindowRef parent);

// Gives the multi-line text views under root without a font of their own
// the default multi-line text font.
void ApplyDefaultMultilineTextFont(QWidget* root);

// Menus attach their bar to each new document window.
void SetDocumentWindowHook(void (*hook)(WindowRef window));

// The widget whose coordinates are the window's content coordinates, into
// which controls made in code go: the content below a bar placed over the
// window's top (MakeRoomAtTop), else the window's top widget itself.
QWidget* WindowContentWidget(QWidget* top);
QWidget* WindowContentWidget(WindowRef window);
// A point of a widget in its window's content coordinates, and back.
QPoint ToContentCoordinates(const QWidget* widget, QPoint point);
QPoint FromContentCoordinates(const QWidget* widget, QPoint point);
// A window without a layout keeps its interface file's controls where the
// file puts them: they move into a content widget below `bar` (at the
// top, the window's width), and the window grows by the bar's height.
void MakeRoomAtTop(QWidget* top, QWidget* bar);

}  // namespace toolbox
