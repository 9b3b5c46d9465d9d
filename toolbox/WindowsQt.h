// Internal to the toolbox: the Qt side of windows and controls, for the
// services that draw into or attach to them. Never included outside
// toolbox/.
#pragma once

#include "toolbox/Controls.h"
#include "toolbox/Windows.h"

class QWidget;

namespace toolbox {

QWidget* WindowWidget(WindowRef window);
WindowRef WindowFromWidget(const QWidget* widget);  // the window a widget lies in
QWidget* ControlWidget(ControlRef control);
ControlRef ControlFromWidget(QWidget* widget);      // creates the record on first use

// Menus attach their bar to each new document window.
void SetDocumentWindowHook(void (*hook)(WindowRef window));

}  // namespace toolbox
