// The Trawlix window: the twin of the rules window over the Trawlix folder
// pair. Its run scans the exchanges every active script declares, for the
// symbols priced at or above the window's minimum price ('ETxt' 0); the
// scan happens inside the run command, and its modules, with their result
// lists, stay until the window closes.
#pragma once

#include "toolbox/Events.h"
#include "toolbox/ListView.h"

inline constexpr char kTrawlixWindowRectKey[] = "Trawlix_WindowRect";

void DisplayTrawlixWindow();

OSStatus TrawlixWindowEventHandlerProc(toolbox::EventHandlerCallRef next, toolbox::Event& event, void* info);
// The item data of both windows' lists (the folder pair by window type).
OSStatus RTLControllerWindowDataCallback(toolbox::ListViewRef list, uint32_t item, FourCC property,
                                         toolbox::ListCellData& data);
bool TrawlixWindowDataBrowserItemCompare(toolbox::ListViewRef list, uint32_t one, uint32_t two, FourCC property);
void TrawlixWindowNotificationCallback(toolbox::ListViewRef list, uint32_t item, toolbox::ListNotification message);
