// Portfolio records: the column table, the document block and its tabs, the
// rows and their identifiers, and the list's column set-up.
#include "windows/PortfolioRecords.h"

#include "engine/TickIntake.h"
#include "engine/Tickers.h"
#include "foundation/Globals.h"
#include "foundation/Strings.h"
#include "foundation/WindowStorage.h"
#include "toolbox/Menus.h"
#include "windows/PortfolioServices.h"
#include "windows/PortfolioWindow.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

using namespace toolbox;

// '????' spelt out: the compiler would see a trigraph in the literal.
constexpr OSType kCustomDrawnColumnType = 0x3F3F3F3F;

// The default columns: position in a new document's order and width offset
// from the window's width / 10.
const ColumnInfo sColumnInfoArray[kPortfolioColumnCount] = {
    {'Smbl', "Symbol", 1u << 0, kCustomDrawnColumnType, 0, -14},
    {'Bid ', "Bid", 1u << 1, kCustomDrawnColumnType, -1, 0},
    {'Pric', "Price", 1u << 2, kCustomDrawnColumnType, 2, -14},
    {'Ask ', "Ask", 1u << 3, kCustomDrawnColumnType, -1, 0},
    {'D%Ch', "Day % Change", 1u << 4, kCustomDrawnColumnType, 1, 9},
    {'DayC', "Day Change", 1u << 5, kCustomDrawnColumnType, 3, 0},
    {'DayL', "Day Low", 1u << 6, kCustomDrawnColumnType, 4, -10},
    {'DayH', "Day High", 1u << 7, kCustomDrawnColumnType, 5, -10},
    {'Vol ', "Volume", 1u << 8, kCustomDrawnColumnType, 6, 10},
    {'Time', "Time", 1u << 9, kCustomDrawnColumnType, 9, 30},
    {'LTSz', "Last Trade Size", 1u << 10, kCustomDrawnColumnType, -1, 0},
    {'ATSz', "Ave Trade Size", 1u << 11, kCustomDrawnColumnType, -1, 0},
    {'NTds', "Num Trades", 1u << 12, kCustomDrawnColumnType, -1, 0},
    {'DayO', "Day Open", 1u << 13, kCustomDrawnColumnType, -1, 0},
    {'YLow', "Year Low", 1u << 14, kCustomDrawnColumnType, -1, 0},
    {'YHgh', "Year High", 1u << 15, kCustomDrawnColumnType, -1, 0},
    {'Name', "Full Name", 1u << 16, kCustomDrawnColumnType, -1, 0},
    {'TBar', "TickerBar", 1u << 17, kCustomDrawnColumnType, 7, -15},
    {'TGrf', "Graph", 1u << 18, kCustomDrawnColumnType, 8, -23},
    {'PChg', "Profit (Day)", 1u << 19, kCustomDrawnColumnType, -1, 0},
    {'NChg', "Profit (Net)", 1u << 20, kCustomDrawnColumnType, -1, 0},
    {'PVal', "Portfolio Value", 1u << 21, kCustomDrawnColumnType, -1, 0},
    {'Cmnt', "Comments", 1u << 22, kCustomDrawnColumnType, -1, 0},
    {'NShs', "Num Shares", 1u << 23, kCustomDrawnColumnType, -1, 0},
    {'PPrc', "Purchase Price", 1u << 24, kCustomDrawnColumnType, -1, 0},
    {'Prf%', "Profit (Net %)", 1u << 25, kCustomDrawnColumnType, -1, 0},
    // AH, '_' and the Mac Roman partial-differential sign, as documents store it.
    {0x41485FB6, "AH Change", 1u << 26, kCustomDrawnColumnType, -1, 0},
    {'AH_$', "AH Price", 1u << 27, kCustomDrawnColumnType, -1, 0},
    {'Divd', "Dividend", 1u << 28, kCustomDrawnColumnType, -1, 0},
    {'DivY', "Div Yield", 1u << 29, kCustomDrawnColumnType, -1, 0},
};

namespace {

UInt32 sNextRowID = kFirstPortfolioRowID;

// Rows by identifier, per window. The list's sort and every cell draw look
// rows up by identifier; a walk of every tab per look-up made sorting n rows
// cost n * n * log n. Any change of the rows or tabs bumps the generation,
// and an index from an older one is rebuilt at its next use.
UInt64 sRowGeneration = 1;

struct IndexedRow {
    TickerLLRec* row;
    short tab;
};

struct RowIndex {
    UInt64 generation = 0;
    const TickerWindowDocumentRec* document = nullptr;
    std::unordered_map<UInt32, IndexedRow> rows;
    // Each ticker's rows, tab by tab, each tab's in list order.
    std::unordered_map<const TickerRec*, std::vector<IndexedRow>> rowsOfTicker;
};

std::unordered_map<const TickerWindowStruct*, RowIndex>& RowIndexes()
{
    static std::unordered_map<const TickerWindowStruct*, RowIndex> sIndexes;
    return sIndexes;
}

bool IsCurrent(const RowIndex& index, const TickerWindowStruct* tw)
{
    return index.generation == sRowGeneration && tw->document && index.document == tw->document;
}

// The window's index, brought up to its rows; null without a document.
RowIndex* IndexOf(TickerWindowStruct* tw)
{
    if (!tw || !tw->document)
        return nullptr;
    RowIndex& index = RowIndexes()[tw];
    if (!IsCurrent(index, tw)) {
        index.rows.clear();
        index.rowsOfTicker.clear();
        // The last tab first, so that an identifier found twice (never
        // made so) answers as a walk of the tabs in order did: the first.
        for (short i = tw->document->tabCount - 1; i >= 0; --i)
            for (TickerLLRec* row = *GetTabRowList(tw, i); row; row = row->next) {
                index.rows[row->uniqueID] = {row, i};
                index.rowsOfTicker[row->ticker].push_back({row, i});
            }
        index.generation = sRowGeneration;
        index.document = tw->document;
    }
    return &index;
}

// A row just linked at the head of a tab's list joins an index that is up
// to date, where a rebuild would have put it: opening a document adds its
// rows one by one, and rebuilding after each cost n * n.
void IndexNewRow(TickerWindowStruct* tw, TickerLLRec* row, short tab)
{
    auto it = RowIndexes().find(tw);
    if (it == RowIndexes().end() || !IsCurrent(it->second, tw))
        return;
    RowIndex& index = it->second;
    index.rows[row->uniqueID] = {row, tab};
    // Each ticker's rows run from the last tab to the first, each tab's
    // from its head: the new row goes before its tab's others.
    std::vector<IndexedRow>& rows = index.rowsOfTicker[row->ticker];
    auto at = std::find_if(rows.begin(), rows.end(), [tab](const IndexedRow& r) { return r.tab <= tab; });
    rows.insert(at, {row, tab});
}

// A row about to be freed leaves every index that is up to date.
void UnindexRow(const TickerLLRec* row)
{
    for (auto& [tw, index] : RowIndexes()) {
        if (index.generation != sRowGeneration)
            continue;
        const auto found = index.rows.find(row->uniqueID);
        if (found == index.rows.end() || found->second.row != row)
            continue;
        index.rows.erase(found);
        if (auto it = index.rowsOfTicker.find(row->ticker); it != index.rowsOfTicker.end()) {
            std::vector<IndexedRow>& rows = it->second;
            rows.erase(std::remove_if(rows.begin(), rows.end(), [row](const IndexedRow& r) { return r.row == row; }),
                       rows.end());
            if (rows.empty())
                index.rowsOfTicker.erase(it);
        }
    }
}

const IndexedRow* FindIndexedRow(TickerWindowStruct* tw, UInt32 id)
{
    RowIndex* index = id > kLastNonRowID ? IndexOf(tw) : nullptr;
    if (!index)
        return nullptr;
    const auto it = index->rows.find(id);
    return it == index->rows.end() ? nullptr : &it->second;
}

// The header is followed by the slots at the slots' own alignment.
constexpr size_t kSlotsOffset =
    (sizeof(TickerWindowDocumentRec) + alignof(TabSlot) - 1) / alignof(TabSlot) * alignof(TabSlot);

size_t DocumentBlockSize(int tabCount)
{
    return kSlotsOffset + size_t(tabCount > 0 ? tabCount : 0) * sizeof(TabSlot);
}

TabSlot* Slots(TickerWindowDocumentRec* document)
{
    return reinterpret_cast<TabSlot*>(reinterpret_cast<char*>(document) + kSlotsOffset);
}

bool IsValidColumn(long column)
{
    return column >= 0 && column < kPortfolioColumnCount;
}

ListViewRef ListOf(TickerWindowStruct* tw)
{
    return tw && tw->browser && IsValidListViewRef(tw->browser) ? tw->browser : nullptr;
}

}  // namespace

short GetColumnIndexForProperty(OSType property)
{
    for (short i = 0; i < kPortfolioColumnCount; ++i)
        if (sColumnInfoArray[i].property == property)
            return i;
    return -1;
}

MenuCommand ColumnMenuCommand(long column)
{
    return MenuCommand('TW00') + MenuCommand(column / 10) * 256 + MenuCommand(column % 10);
}

UInt16 RowHeightForFontSize(UInt32 fontSize)
{
    // In single precision, as the row height always was: 13 gives 15.08.
    return UInt16(float(fontSize) * 1.16f);
}

// ---- Window, document and tabs ---------------------------------------------

TickerWindowStruct* GetTickerWindowStruct(WindowRef window)
{
    if (!window || GetWindowType(window) != kTickerWindowType)
        return nullptr;
    return static_cast<TickerWindowStruct*>(GetWindowStorage(window));
}

TickerWindowDocumentRec* NewTickerWindowDocument(const TickerWindowDocumentRec& header)
{
    auto* document = static_cast<TickerWindowDocumentRec*>(std::calloc(1, DocumentBlockSize(0)));
    if (!document)
        return nullptr;
    *document = header;
    document->tabCount = 0;
    return document;
}

void MakeDefaultTab(TabRec* tab, const char* name, int portWidth)
{
    std::memset(tab, 0, sizeof *tab);
    std::strncpy(tab->name, name ? name : "", sizeof tab->name - 1);
    for (short& entry : tab->columnOrder)
        entry = -1;
    for (UInt16& width : tab->columnWidths)
        width = 0xFFFF;
    const int w = portWidth / 10;
    for (short i = 0; i < kPortfolioColumnCount; ++i) {
        const ColumnInfo& column = sColumnInfoArray[i];
        if (column.defaultPosition < 0)
            continue;
        tab->columnMask |= column.bit;
        tab->columnOrder[column.defaultPosition] = i;
        const int width = w + column.defaultWidth;
        tab->columnWidths[column.defaultPosition] = UInt16(width < 0 ? 0 : width);
    }
}

OSStatus CreateDefaultTickerWindowDocument(TickerWindowStruct* tw)
{
    if (!tw)
        return paramErr;
    const Rect content = GetWindowBounds(tw->window);
    TickerWindowDocumentRec header{};
    header.version = kTickerDocumentVersion;
    header.bounds = Rect{0, 0, int16_t(content.height()), int16_t(content.width())};
    header.fontSize = kNormalRowFontSize;
    header.currentTab = 0;
    TickerWindowDocumentRec* document = NewTickerWindowDocument(header);
    if (!document)
        return memFullErr;
    tw->document = document;
    TabRec tab;
    MakeDefaultTab(&tab, "Portfolio", content.width());
    return AddTickerWindowTabSlot(tw, &tab);
}

OSStatus AddTickerWindowTabSlot(TickerWindowStruct* tw, const TabRec* tab)
{
    if (!tw || !tw->document)
        return paramErr;
    const int count = tw->document->tabCount;
    if (count >= 0x7FFF)
        return paramErr;
    void* block = tw->document;
    if (MySetPtrSize(&block, DocumentBlockSize(count), DocumentBlockSize(count + 1)) != noErr)
        return memFullErr;
    tw->document = static_cast<TickerWindowDocumentRec*>(block);
    TabSlot& slot = Slots(tw->document)[count];
    if (tab)
        slot.tab = *tab;
    slot.rows = nullptr;
    tw->document->tabCount = SInt16(count + 1);
    PortfolioRowsChanged();
    return noErr;
}

void RemoveTickerWindowTabSlot(TickerWindowStruct* tw, short index)
{
    if (!GetTabSlot(tw, index))
        return;
    TabSlot* slots = Slots(tw->document);
    const short count = tw->document->tabCount;
    std::memmove(&slots[index], &slots[index + 1], size_t(count - index - 1) * sizeof(TabSlot));
    std::memset(&slots[count - 1], 0, sizeof(TabSlot));
    tw->document->tabCount = SInt16(count - 1);
    PortfolioRowsChanged();
}

TabSlot* GetTabSlot(TickerWindowStruct* tw, short index)
{
    if (!tw || !tw->document || index < 0 || index >= tw->document->tabCount)
        return nullptr;
    return &Slots(tw->document)[index];
}

TabRec* GetTabRec(TickerWindowStruct* tw, short index)
{
    TabSlot* slot = GetTabSlot(tw, index);
    return slot ? &slot->tab : nullptr;
}

TabRec* GetCurrentTabRec(TickerWindowStruct* tw)
{
    return tw && tw->document ? GetTabRec(tw, tw->document->currentTab) : nullptr;
}

TickerLLRec** GetTabRowList(TickerWindowStruct* tw, short index)
{
    TabSlot* slot = GetTabSlot(tw, index);
    return slot ? &slot->rows : nullptr;
}

TickerLLRec** GetCurrentTabRowList(TickerWindowStruct* tw)
{
    return tw && tw->document ? GetTabRowList(tw, tw->document->currentTab) : nullptr;
}

// ---- Rows ------------------------------------------------------------------

PortfolioEntry* NewPortfolioEntry()
{
    return static_cast<PortfolioEntry*>(std::calloc(1, sizeof(PortfolioEntry)));
}

UInt32 NewPortfolioRowID()
{
    return sNextRowID++;
}

void PortfolioRowsChanged()
{
    ++sRowGeneration;
}

void ForgetPortfolioRowIndex(const TickerWindowStruct* tw)
{
    RowIndexes().erase(tw);
    ++sRowGeneration;
}

void FreePortfolioRow(TickerLLRec* row)
{
    if (!row)
        return;
    UnindexRow(row);
    std::free(row->entry);
    std::free(row);
}

void DisposeTickerWindowDocument(TickerWindowStruct* tw)
{
    if (!tw || !tw->document)
        return;
    for (short i = 0; i < tw->document->tabCount; ++i) {
        TickerLLRec** head = GetTabRowList(tw, i);
        for (TickerLLRec* row = *head; row;) {
            TickerLLRec* next = row->next;
            if (row->ticker) {
                SaveSome(row->ticker);
                // The text may live in the ticker that the unregistration frees.
                char symbol[kSymbolFieldSize];
                std::memcpy(symbol, row->ticker->symbol, sizeof symbol);
                symbol[kMaxSymbolLength] = 0;
                UnRegisterTicker(symbol, nullptr);
            }
            FreePortfolioRow(row);
            row = next;
        }
        *head = nullptr;
    }
    std::free(tw->document);
    tw->document = nullptr;
    ForgetPortfolioRowIndex(tw);
}

TickerLLRec* RegisterAndAddQuoteToList(WindowRef window, char* symbol, short tickerType, Boolean, short tabIndex,
                                       PortfolioEntry* entry)
{
    // The engine may rewrite the symbol in place, two characters longer; a
    // text too long for this buffer is longer than any symbol it takes.
    char name[kSymbolFieldSize + 4] = {};
    if (symbol)
        std::strncpy(name, symbol, sizeof name - 1);
    char noText[] = "";
    TickerRec* ticker = RegisterTicker(nullptr, name, g.prefs.refreshSeconds, OSType(tickerType), kNoHistory,
                                       kUntilNow, noText, noText, nullptr);
    if (!ticker) {
        std::free(entry);
        return nullptr;
    }
    // From here on a row that is not made gives its registration back.
    auto refuse = [&]() -> TickerLLRec* {
        UnRegisterTicker(name, nullptr);
        std::free(entry);
        return nullptr;
    };

    TickerWindowStruct* tw = GetTickerWindowStruct(window);
    if (!tw) {
        MySysBeep(1);
        return refuse();
    }
    if (!tw->document && CreateDefaultTickerWindowDocument(tw) != noErr)
        return refuse();
    if (tabIndex == -1)
        tabIndex = tw->document->currentTab;
    TabRec* tab = GetTabRec(tw, tabIndex);
    if (!tab)
        return refuse();
    if (!tw->browser && InitTickerWindowDataBrowserControl(tw) != noErr)
        return refuse();

    auto* row = static_cast<TickerLLRec*>(std::calloc(1, sizeof(TickerLLRec)));
    if (!row)
        return refuse();
    // Adding a column to a new list may have moved the block.
    tab = GetTabRec(tw, tabIndex);
    ++tab->symbolCount;
    SetWindowModified(tw->window, true);
    row->ticker = ticker;
    row->uniqueID = NewPortfolioRowID();
    row->entry = entry;
    TickerLLRec** head = GetTabRowList(tw, tabIndex);
    row->next = *head;
    *head = row;
    IndexNewRow(tw, row, tabIndex);
    if (tabIndex == tw->document->currentTab && ListOf(tw))
        AddListViewItems(tw->browser, {row->uniqueID});
    return row;
}

TickerRec* GetTickerFromUniqueID(TickerWindowStruct* tw, UInt32 id)
{
    const IndexedRow* found = FindIndexedRow(tw, id);
    return found ? found->row->ticker : nullptr;
}

void GetCurrentTabRowIDsOfTicker(TickerWindowStruct* tw, const TickerRec* ticker, std::vector<UInt32>* ids)
{
    ids->clear();
    RowIndex* index = IndexOf(tw);
    if (!index)
        return;
    const auto it = index->rowsOfTicker.find(ticker);
    if (it == index->rowsOfTicker.end())
        return;
    for (const IndexedRow& r : it->second)
        if (r.tab == tw->document->currentTab)
            ids->push_back(r.row->uniqueID);
}

TickerLLRec* GetRowByID(TickerWindowStruct* tw, UInt32 id, short* tab)
{
    const IndexedRow* found = FindIndexedRow(tw, id);
    if (tab)
        *tab = found ? found->tab : -1;
    return found ? found->row : nullptr;
}

TickerLLRec* GetCurrentTabRowByID(TickerWindowStruct* tw, UInt32 id)
{
    const IndexedRow* found = FindIndexedRow(tw, id);
    return found && found->tab == tw->document->currentTab ? found->row : nullptr;
}

PortfolioEntry* GetPortfolioEntryFromSymbolID(TickerLLRec* list, UInt32 id, TickerLLRec** nodeOut)
{
    TickerLLRec* found = nullptr;
    if (id > kLastNonRowID)
        for (TickerLLRec* row = list; row; row = row->next)
            if (row->uniqueID == id) {
                found = row;
                break;
            }
    if (nodeOut)
        *nodeOut = found;
    return found ? found->entry : nullptr;
}

Boolean IsMarked(TickerWindowStruct* tw, UInt32 id)
{
    TickerLLRec** list = GetCurrentTabRowList(tw);
    if (!list)
        return false;
    const PortfolioEntry* entry = GetPortfolioEntryFromSymbolID(*list, id, nullptr);
    return entry && (entry->flags & kPortfolioEntryMarkedFlag);
}

// ---- The list --------------------------------------------------------------

OSStatus TickerWindowDataCallback(ListViewRef, UInt32, OSType, ListCellData&)
{
    return errDataBrowserPropertyNotSupported;
}

OSStatus InitTickerWindowDataBrowserControl(TickerWindowStruct* tw)
{
    if (!tw || !tw->document)
        return paramErr;
    ListViewRef list = nullptr;
    if (const OSStatus err = CreateListViewInControl(tw->window, {'Brow', 0}, &list); err != noErr)
        return err;
    tw->browser = list;

    ListViewCallbacks callbacks;
    callbacks.itemData = TickerWindowDataCallback;
    callbacks.notification = TickerWindowNotificationCallback;
    callbacks.compare = [](ListViewRef browser, uint32_t one, uint32_t two, FourCC property) {
        return gPortfolioServices.compareRows ? gPortfolioServices.compareRows(browser, one, two, property) : false;
    };
    callbacks.draw = [](ListViewRef browser, DrawContext& context, const ListDrawInfo& cell) {
        if (gPortfolioServices.drawCell)
            gPortfolioServices.drawCell(browser, context, cell);
    };
    callbacks.contextualMenu = TickerWindowDataBrowserGetContextualMenu;
    const OSStatus status = SetListViewCallbacks(list, callbacks);

    const TabRec* tab = GetCurrentTabRec(tw);
    const UInt32 mask = tab ? tab->columnMask : 0;
    for (long i = 0; i < kPortfolioColumnCount; ++i)
        if (mask & sColumnInfoArray[i].bit)
            AddTickerWindowDataBrowserColumn(tw, i, false);
    if (TabRec* current = GetCurrentTabRec(tw))
        SetColmunsMetrics(tw, current);
    SetPortfolioMenuCheckMarks(tw);

    SetListViewSortProperty(list, 'Smbl');
    SetListViewSortOrder(list, kListSortIncreasing);
    SetListViewSelectionMode(list, ListSelectionMode::Multiple);
    return status;
}

void AddTickerWindowDataBrowserColumn(TickerWindowStruct* tw, long column, Boolean appendToOrder)
{
    if (!IsValidColumn(column) || !tw)
        return;
    const ColumnInfo& info = sColumnInfoArray[column];
    if (ListViewRef list = ListOf(tw); list && !ListViewHasColumn(list, info.property)) {
        ListColumnDesc desc;
        desc.property = info.property;
        desc.title = info.title;
        desc.width = kNewColumnWidth;
        desc.minWidth = kColumnMinWidth;
        desc.maxWidth = kColumnMaxWidth;
        desc.justification = ListJustification::Center;
        desc.flags = kListColumnSortable | kListColumnMovable | kListColumnResizable | kListColumnCustomDrawn;
        AddListViewColumn(list, desc, kListViewEnd);
        SetListViewColumnWidth(list, info.property, kNewColumnWidth);
    }
    SetWindowModified(tw->window, true);
    SetMenuCommandMark(ColumnMenuCommand(column), kCheckMark);

    TabRec* tab = GetCurrentTabRec(tw);
    if (!tab)
        return;
    tab->columnMask |= info.bit;
    if (appendToOrder) {
        // Position 30 at the latest, so that the ending -1 still fits.
        int end = 0;
        while (end < kPortfolioColumnCount && tab->columnOrder[end] != -1)
            ++end;
        tab->columnOrder[end] = SInt16(column);
        tab->columnOrder[end + 1] = -1;
    }
    if (ListViewRef list = ListOf(tw))
        SetListViewRowHeight(list, RowHeightForFontSize(tw->document->fontSize));
}

void RemoveTickerWindowDataBrowserColumn(TickerWindowStruct* tw, long column, Boolean removeFromOrder)
{
    if (!IsValidColumn(column) || !tw)
        return;
    const ColumnInfo& info = sColumnInfoArray[column];
    if (ListViewRef list = ListOf(tw))
        RemoveListViewColumn(list, info.property);
    SetMenuCommandMark(ColumnMenuCommand(column), kNoMark);
    TabRec* tab = GetCurrentTabRec(tw);
    if (!tab)
        return;
    tab->columnMask &= ~info.bit;
    if (!removeFromOrder)
        return;
    for (int i = 0; i < kTabColumnSlots && tab->columnOrder[i] != -1; ++i) {
        if (tab->columnOrder[i] != column)
            continue;
        for (int j = i; j + 1 < kTabColumnSlots; ++j)
            tab->columnOrder[j] = tab->columnOrder[j + 1];
        tab->columnOrder[kTabColumnSlots - 1] = -1;
        break;
    }
}

void GetColmunsMetrics(TickerWindowStruct* tw, TabRec* tab)
{
    ListViewRef list = ListOf(tw);
    if (!list || !tab)
        return;
    int shown = 0;
    for (int i = 0; i < kPortfolioColumnCount; ++i) {
        const ColumnInfo& info = sColumnInfoArray[i];
        if (!(tab->columnMask & info.bit) || !ListViewHasColumn(list, info.property))
            continue;
        int position = 0;
        UInt16 width = 0;
        if (GetListViewColumnPosition(list, info.property, &position) != noErr || position < 0 ||
            position >= kPortfolioColumnCount)
            continue;
        GetListViewColumnWidth(list, info.property, &width);
        tab->columnOrder[position] = SInt16(i);
        tab->columnWidths[position] = width;
        ++shown;
    }
    tab->columnOrder[shown] = -1;
    tab->columnWidths[shown] = 0xFFFF;
}

void SetColmunsMetrics(TickerWindowStruct* tw, TabRec* tab)
{
    ListViewRef list = ListOf(tw);
    if (!list || !tab)
        return;
    int position = 0;
    UInt32 placed = 0;
    for (int i = 0; i < kTabColumnSlots; ++i) {
        const SInt16 column = tab->columnOrder[i];
        if (!IsValidColumn(column))
            break;  // -1, or an entry that names no column, ends the order
        const OSType property = sColumnInfoArray[column].property;
        // In the order but not in the mask, or named twice: the first place counts.
        if (!ListViewHasColumn(list, property) || (placed & sColumnInfoArray[column].bit))
            continue;
        placed |= sColumnInfoArray[column].bit;
        SetListViewColumnWidth(list, property, tab->columnWidths[i]);
        SetListViewColumnPosition(list, property, position++);
    }
}

void SetPortfolioMenuCheckMarks(TickerWindowStruct* tw)
{
    const TabRec* tab = GetCurrentTabRec(tw);
    if (!tab)
        return;
    for (long i = 0; i < kPortfolioColumnCount; ++i)
        SetMenuCommandMark(ColumnMenuCommand(i), (tab->columnMask & sColumnInfoArray[i].bit) ? kCheckMark : kNoMark);
}
