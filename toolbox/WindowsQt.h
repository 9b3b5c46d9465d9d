// Internal to the toolbox: the Qt side of windows and controls, for the
// services that draw into or attach to them. Never included outside
// toolbox/.
#pragma once

#include "toolbox/Controls.h"
#include "toolbox/Windows.h"

#include <string>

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
// A child widget of `parent` as a window of class Overlay: shown, hidden,
// moved and disposed of like any window, but never in the activation order.
WindowRef AdoptOverlayChild(QWidget* widget, WindowRef parent);
void SetOverlayChildParent(WindowRef overlay, WindowRef parent);

// Menus attach their bar to each new document window.
void SetDocumentWindowHook(void (*hook)(WindowRef window));

}  // namespace toolbox
