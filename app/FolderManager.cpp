// Folder manager window.
#include "app/FolderManager.h"

#include "app/DocumentOpening.h"
#include "foundation/DataFolders.h"
#include "foundation/Globals.h"
#include "foundation/Strings.h"
#include "foundation/WindowStorage.h"
#include "windows/GetInfoWindow.h"
#include "toolbox/Preferences.h"
#include "toolbox/Text.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace toolbox;

namespace {

// Shows the visible items of an active folder and its inactive twin as one list with check boxes,
// and moves an item across when its box is clicked. GetFileManagerSpec numbers both folders' items
// in one run, and UpdateFileManagerDataBrowserItems copies that run into the window's storage. The
// list callbacks answer from this copy, where row n is array entry n - 1, and a row number holds
// only until the next rebuild. A click checks the copy against the disk before it moves anything,
// then rebuilds the list whatever the outcome.
std::vector<std::string> VisibleNames(const std::string& folder)
{
    std::vector<std::string> names;
    std::vector<CatalogInfo> items;
    if (folder.empty() || ListFolder(folder, &items) != noErr)
        return names;
    for (const CatalogInfo& item : items)
        if (!item.isInvisible && !item.name.empty() && item.name[0] != '.')
            names.push_back(item.name);
    return names;
}

// At most 31 bytes, never cutting a UTF-8 character in two.
void CopyDisplayName(const std::string& name, Str31 out)
{
    size_t length = std::min<size_t>(name.size(), 31);
    // name[length] is the first byte left out; while it continues a character, the cut moves back.
    // With 30 ASCII bytes and then a two-byte character, the cut at 31 falls inside it and moves
    // to 30, dropping the character whole.
    while (length > 0 && length < name.size() && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
        --length;
    // Bytes past the length are left as they were, so two such names must be compared over the
    // length byte and the text only.
    out[0] = UInt8(length);
    std::memcpy(out + 1, name.data(), length);
}

// The window type is checked before the cast, since the storage of a window of another type has a
// different layout.
FileManagerWindowStruct* StructOf(ListViewRef list)
{
    WindowRef window = GetListViewOwner(list);
    return window && GetWindowType(window) == 'File' ? static_cast<FileManagerWindowStruct*>(GetWindowStorage(window))
                                                     : nullptr;
}

// Rows count from 1. A row outside the current copy gives an empty name instead of reading past
// the array.
std::string NameOf(const FileManagerWindowStruct* fm, uint32_t item)
{
    if (!fm || item < 1 || item > fm->itemCount)
        return {};
    return std::string(reinterpret_cast<const char*>(fm->itemNames[item - 1] + 1), fm->itemNames[item - 1][0]);
}

}  // namespace

OSErr GetFileManagerSpec(short number, FSSpec* spec, Boolean* isActive, long folderSelector)
{
    if (number < 1)
        return fnfErr;
    // With 3 active and 2 inactive items, number 4 passes the first folder, becomes 1 and names
    // the first inactive item; number 6 passes both and ends in fnfErr.
    for (short pass = 0; pass < 2; ++pass) {
        const std::string folder = SpecialAppFolderPath(short(folderSelector + pass));
        // A folder without a path ends the search at once, so when the active one has none, the
        // inactive one is not looked at.
        if (folder.empty())
            return dirNFErr;
        const std::vector<std::string> names = VisibleNames(folder);
        if (size_t(number) <= names.size()) {
            std::string path;
            if (OSStatus err = MakePathInFolder(folder, names[size_t(number - 1)], &path))
                return OSErr(err);
            if (spec)
                FSPathMakeSpec(path, spec);
            if (isActive)
                *isActive = pass == 0;
            return noErr;
        }
        // Reached only when number is larger than the folder's count, so it stays at least 1 for
        // the second pass.
        number = short(number - short(names.size()));
    }
    return fnfErr;
}

void UpdateFileManagerDataBrowserItems(WindowRef window)
{
    auto* fm = static_cast<FileManagerWindowStruct*>(GetWindowStorage(window));
    ListViewRef list = GetListViewByID(window, {'Brow', 0});
    if (!fm || !list)
        return;
    RemoveAllListViewItems(list);
    fm->itemCount = 0;
    std::vector<uint32_t> rows;
    FSSpec spec{};
    Boolean active = false;
    for (short number = 1; GetFileManagerSpec(number, &spec, &active, fm->folderSelector) == noErr; ++number) {
        // This keeps the writes below inside the fixed arrays. The loop gets here only after
        // finding another item, so exactly 64 items are listed without the message.
        if (fm->itemCount >= kFileManagerMaxItems) {
            DebugLog("Folder manager: more than 64 items; the rest are not listed", 0, 0);
            break;
        }
        CopyDisplayName(FSpGetName(spec), fm->itemNames[fm->itemCount]);
        fm->itemIsActive[fm->itemCount] = active;
        std::string path;
        // The node is recorded because the displayed name may be cut and the item's position may
        // change; a click finds the item again by it.
        fm->itemNodeIDs[fm->itemCount] = FSpGetPath(spec, &path) == noErr ? NodeIDForPath(path) : 0;
        ++fm->itemCount;
        // Pushed after the count is raised, which makes the row numbers start at 1 as the
        // callbacks expect.
        rows.push_back(fm->itemCount);
    }
    AddListViewItems(list, rows);
    UpdateListViewItems(list, rows);
}

OSStatus FileManagerWindowDataCallback(ListViewRef list, uint32_t item, FourCC property, ListCellData& data)
{
    const FileManagerWindowStruct* fm = StructOf(list);
    if (!fm || item < 1 || item > fm->itemCount)
        return errAENoSuchObject;
    switch (property) {
    case 'Name':
        data.text = NameOf(fm, item);
        return noErr;
    case 'Chek':
        data.value = fm->itemIsActive[item - 1];
        data.hasValue = true;
        return noErr;
    default:
        return errAENoSuchObject;
    }
}

// The list's new check state is ignored: the direction of the move comes from the row's recorded
// state, so an active item goes to the inactive folder and the reverse.
OSStatus FileManagerWindowCheckChanged(ListViewRef list, uint32_t item, FourCC property, bool)
{
    FileManagerWindowStruct* fm = StructOf(list);
    if (!fm || property != 'Chek')
        return paramErr;
    // The row's own item: by its node (its path when listed) and its name
    // there, so that an item added or removed since moves nothing else.
    if (item < 1 || item > fm->itemCount)
        return paramErr;
    const bool active = fm->itemIsActive[item - 1] != 0;
    std::string path;
    OSStatus status = PathForNodeID(fm->itemNodeIDs[item - 1], &path);
    std::string from = SpecialAppFolderPath(short(fm->folderSelector + (active ? 0 : 1)));
    // parent_path() gives a folder without a trailing slash, so the slashes come off here or the
    // comparison below would fail. A lone "/" is kept.
    while (from.size() > 1 && from.back() == '/')
        from.pop_back();
    Str31 shown{};
    if (status == noErr) {
        const std::filesystem::path listed(path);
        CopyDisplayName(listed.filename().string(), shown);
        // The item must still exist, lie directly in the folder it was listed in and show the same
        // name. The comparison takes in the length byte, so "ab" does not match "abc".
        const bool same = ItemExists(path) && listed.parent_path().string() == from &&
                          std::memcmp(shown, fm->itemNames[item - 1], size_t(shown[0]) + 1) == 0;
        if (!same)
            status = fnfErr;
    }
    if (status != noErr) {
        DebugLog("Folder manager: the item is no longer where it was listed; nothing moved", 0, 0);
        // Rebuilding also puts right the box the user just clicked, which would otherwise show a
        // move that did not happen.
        UpdateFileManagerDataBrowserItems(GetListViewOwner(list));
        return status;
    }
    FSSpec spec{};
    FSPathMakeSpec(path, &spec);
    if (status == noErr) {
        // The offsets are the reverse of those for the source folder: 1 for an active item, 0 for
        // an inactive one.
        const std::string to = SpecialAppFolderPath(short(fm->folderSelector + (active ? 1 : 0)));
        // MoveItem never replaces: a same-named item there keeps both where they are.
        status = to.empty() ? OSStatus(dirNFErr) : MoveItem(path, to);
        if (status != noErr) {
            const std::string line = "Folder manager: \"" + FSpGetName(spec) + "\" not moved (" +
                                     std::to_string(status) + ")";
            DebugLog(line.c_str(), 0, 0);
        }
    }
    // Runs after a failed move too, so the boxes go back to what the folders hold. The recorded
    // rows are replaced here, and item may name another file afterwards.
    UpdateFileManagerDataBrowserItems(GetListViewOwner(list));
    return status;
}

// Tells whether row one sorts before row two. Under 'Chek' active items come first, and two rows
// in the same state are equal, giving false both ways round.
bool FileManagerWindowDataBrowserItemCompare(ListViewRef list, uint32_t one, uint32_t two, FourCC property)
{
    const FileManagerWindowStruct* fm = StructOf(list);
    if (!fm || one < 1 || two < 1 || one > fm->itemCount || two > fm->itemCount)
        return false;
    switch (property) {
    case 'Name':
        return CompareTextIgnoringCaseAndMarks(NameOf(fm, one), NameOf(fm, two)) < 0;
    case 'Chek':
        return fm->itemIsActive[one - 1] && !fm->itemIsActive[two - 1];
    default:
        // Nothing sorts before anything: a strict weak ordering, the list keeps its order.
        return false;
    }
}

void FileManagerWindowNotificationCallback(ListViewRef, uint32_t, ListNotification) {}

OSStatus FileManagerWindowEventHandlerProc(EventHandlerCallRef, Event& event, void* userData)
{
    auto* window = static_cast<WindowRef>(userData);
    if (event.eventClass() != kEventClassWindow || event.kind() != kEventWindowClose)
        return eventNotHandledErr;
    // The frame has to be read while the window still exists; the next folder manager window opens
    // with it.
    SetAppValue(kFileManagerWindowRectKey, PlistValue(int64_t(PackWindowRect(GetWindowBounds(window)))));
    SynchronizeAppValues();
    RemoveWindowStorage(window);
    // Returned although the close was handled, so that the event goes on and the window itself is
    // closed.
    return eventNotHandledErr;
}

OSStatus NewFileManagerWindow(long folderSelector)
{
    WindowRef open = nullptr;
    GetWindowOfType('File', &open, nullptr);
    if (open) {
        auto* fm = static_cast<FileManagerWindowStruct*>(GetWindowStorage(open));
        // The same pair of folders only comes to the front. For another pair the open window is
        // closed and a new one built, since a window's selector is set once, at creation.
        if (fm && fm->folderSelector == folderSelector) {
            SelectWindow(open);
            return noErr;
        }
        SendWindowCloseRequest(open);
    }
    WindowRef window = nullptr;
    if (OSStatus err = CreateWindowFromNib(MainNib(), "ModuleManagerWindow", &window))
        return err;
    auto* fm = static_cast<FileManagerWindowStruct*>(NewWindowStorage(window, 'File', sizeof(FileManagerWindowStruct)));
    if (!fm) {
        DisposeWindow(window);
        return memFullErr;
    }
    fm->window = window;
    fm->folderSelector = SInt32(folderSelector);
    // With no saved frame, or one that is not an integer, the window keeps the frame from its nib.
    if (const std::optional<PlistValue> saved = CopyAppValue(kFileManagerWindowRectKey); saved && saved->asInteger()) {
        const Rect r = KeepWindowFrameOnScreen(UnpackWindowRect(*saved->asInteger()));
        // Position and size are judged apart: a top of 20 or less, or of 3000 or more, leaves the
        // window where the nib put it, but a positive size is still applied.
        if (r.top > 20 && r.top < 3000)
            MoveWindow(window, r.left, r.top);
        if (r.width() > 0 && r.height() > 0)
            SizeWindow(window, r.width(), r.height());
    }
    InstallEventHandler(GetWindowEventTarget(window), FileManagerWindowEventHandlerProc,
                        {{kEventClassWindow, kEventWindowClose}}, window);
    ListViewRef list = nullptr;
    if (CreateListViewInControl(window, {'Brow', 0}, &list) == noErr) {
        ListColumnDesc check;
        check.property = 'Chek';
        check.title = "Active";
        check.width = 60;
        check.flags = kListColumnSortable | kListColumnCheckBox;
        AddListViewColumn(list, check);
        ListColumnDesc name;
        name.property = 'Name';
        name.title = "Name";
        name.width = 260;
        AddListViewColumn(list, name);
        ListViewCallbacks callbacks;
        callbacks.itemData = FileManagerWindowDataCallback;
        callbacks.notification = FileManagerWindowNotificationCallback;
        callbacks.compare = FileManagerWindowDataBrowserItemCompare;
        callbacks.checkChanged = FileManagerWindowCheckChanged;
        // The callbacks are set before the rows are added below, so the list can ask for its cells
        // as soon as it has rows.
        SetListViewCallbacks(list, callbacks);
        SetListViewSortProperty(list, 'Name');
        SetListViewSortOrder(list, kListSortIncreasing);
    }
    UpdateFileManagerDataBrowserItems(window);
    ShowWindow(window);
    return noErr;
}

void InstallFolderManager()
{
    // The entry returns nothing, so the status of NewFileManagerWindow is dropped here.
    gAppWindows.newFileManagerWindow = [](short selector) { NewFileManagerWindow(selector); };
}
