// The folder manager: the items of a pair of data folders (plug-ins, or
// rules scripts) with a check box each; checking or unchecking one moves
// it between the active folder and its inactive twin. One window at most.
#pragma once

#include "foundation/MacTypes.h"
#include "foundation/WindowStorage.h"
#include "toolbox/Events.h"
#include "toolbox/Files.h"
#include "toolbox/ListView.h"
#include "toolbox/Windows.h"

enum { kFileManagerMaxItems = 64 };

// The window storage of type 'File'.
struct FileManagerWindowStruct {
    toolbox::WindowRef window;
    SInt32 folderSelector;  // the active folder; the inactive one is the next number
    UInt32 itemCount;
    UInt8 itemIsActive[kFileManagerMaxItems];
    Str31 itemNames[kFileManagerMaxItems];  // cut to 31 characters for display
    int32_t itemNodeIDs[kFileManagerMaxItems];  // the item itself, found again by it when clicked
};

inline constexpr char kFileManagerWindowRectKey[] = "FileManager_WindowRect";

OSStatus NewFileManagerWindow(long folderSelector);
OSStatus FileManagerWindowEventHandlerProc(toolbox::EventHandlerCallRef next, toolbox::Event& event, void* userData);

// The number-th (from 1) visible item of the pair, the active folder's
// first (in name order), then the inactive one's. fnfErr past the last.
OSErr GetFileManagerSpec(short number, toolbox::FSSpec* spec, Boolean* isActive, long folderSelector);
void UpdateFileManagerDataBrowserItems(toolbox::WindowRef window);

OSStatus FileManagerWindowDataCallback(toolbox::ListViewRef list, uint32_t item, FourCC property,
                                       toolbox::ListCellData& data);
bool FileManagerWindowDataBrowserItemCompare(toolbox::ListViewRef list, uint32_t one, uint32_t two, FourCC property);
void FileManagerWindowNotificationCallback(toolbox::ListViewRef list, uint32_t item, toolbox::ListNotification message);
// A check box toggled: moves the item to the other folder of the pair and
// rebuilds the list. dupFNErr (both kept) when the other folder holds an
// item of that name. The row's item is found by its node and name, never
// by its place in the folder: when it is no longer there (the folders
// changed meanwhile) nothing moves, fnfErr, and the list is rebuilt.
OSStatus FileManagerWindowCheckChanged(toolbox::ListViewRef list, uint32_t item, FourCC property, bool checked);

// The frame key's value is packed by PackWindowRect (foundation/WindowStorage.h).

void InstallFolderManager();
