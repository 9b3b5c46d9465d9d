// Text readers for the calendar pages and what both calendar windows share.
#include "windows/CalendarPages.h"

#include "engine/QuoteRequests.h"
#include "foundation/ControlUtils.h"
#include "toolbox/Controls.h"
#include "toolbox/Windows.h"
#include "windows/PortfolioRecords.h"

#include "foundation/Globals.h"
#include "foundation/HTTPGetter.h"
#include "foundation/TextDrawing.h"
#include "toolbox/System.h"

#include <cstring>

namespace {

// Appends text[0, n) to out (holding used bytes) within outSize.
void AppendBounded(char* out, size_t outSize, size_t* used, const char* text, size_t n)
{
    // The subtraction below would wrap round at size 0. From size 1 up, *used stays at or below
    // outSize - 1, because each call copies no more than the room left. With outSize 8 and 5 bytes
    // used, room is 2 and the eighth byte is kept for the NUL.
    if (outSize == 0)
        return;
    const size_t room = outSize - 1 - *used;
    if (n > room)
        n = room;
    std::memcpy(out + *used, text, n);
    *used += n;
    out[*used] = 0;
}

size_t TextLength(const char* p)
{
    const char* lt = std::strchr(p, '<');
    return lt ? size_t(lt - p) : std::strlen(p);
}

}  // namespace

void SkipHTMLTagUntilText(char** p)
{
    char* gt = std::strchr(*p, '>');
    if (!gt)
        return;
    char* q = gt + 1;
    // Runs of adjacent tags are passed in one go: from "</td><td><b>Acme" p ends at the 'A'. A
    // blank or line break between two tags counts as text and stops the loop. If a later tag has
    // no '>', q stays on its '<'.
    while (*q == '<') {
        gt = std::strchr(q, '>');
        if (!gt)
            break;
        q = gt + 1;
    }
    *p = q;
}

bool GetTextUntilEndTable(char** p, char* out, size_t outSize)
{
    if (outSize)
        out[0] = 0;
    char* end = std::strstr(*p, "/td");
    if (!end)
        return false;
    size_t n = 0;
    // The bound at end matters when no '<' comes before "/td". For "12.5</td>" n is 4, and p then
    // moves to the '/', one past the '<', which callers must allow for when they look for the
    // whole closing tag.
    while (*p + n < end && (*p)[n] != '<')
        ++n;
    size_t used = 0;
    AppendBounded(out, outSize, &used, *p, n);
    *p = end;
    return true;
}

void GetTextFromHTML(const char* p, char* out, size_t outSize, int* length)
{
    size_t used = 0;
    if (outSize)
        out[0] = 0;
    if (*p == '\n')
        ++p;
    size_t n = TextLength(p);
    AppendBounded(out, outSize, &used, p, n);
    const char* tag = p + n;
    // "</td" ends the cell; anything else (a bold or a link) is inside it.
    if (tag[0] == '<' && tag[1] && tag[2] != 't') {
        // Only one more stretch of text is joined on: "Acme <b>Corp</b></td>" gives "Acme Corp",
        // length 9, and whatever follows "</b>" is left out. The skip leaves rest on the tag when
        // no '>' follows, and then nothing is added.
        char* rest = const_cast<char*>(tag);
        SkipHTMLTagUntilText(&rest);
        if (rest != tag)
            AppendBounded(out, outSize, &used, rest, TextLength(rest));
    }
    if (length)
        *length = int(used);
}

std::string CalendarServer()
{
    return QuoteServerForSource("Calendar");
}

std::string EncodeCalendarPathSegment(const std::string& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // The bytes are taken as unsigned, since a negative char would index kHex out of range. A '.'
    // (0x2E) becomes "%2E" and a '/' becomes "%2F"; bytes of UTF-8 text are encoded one by one.
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
            || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

void DrawCalendarCell(toolbox::DrawContext& context, const toolbox::ListDrawInfo& cell, const char* text)
{
    if (cell.selected) {
        uint16_t r = 0, gr = 0, b = 0;
        toolbox::GetHighlightColor(&r, &gr, &b);
        // In an inactive list the highlight is mixed with two parts of white: a component of 0
        // becomes 131070 / 3 = 43690, and 65535 stays 65535.
        if (!cell.active) {
            r = uint16_t((r + 0xFFFF * 2u) / 3);
            gr = uint16_t((gr + 0xFFFF * 2u) / 3);
            b = uint16_t((b + 0xFFFF * 2u) / 3);
        }
        context.SetFillColor({r / 65535.0, gr / 65535.0, b / 65535.0, 1});
        context.FillRect(toolbox::ToRectF(cell.rect));
    } else if (cell.row % 2 == 1) {
        // Only red is lowered, to about 0.88, which gives a pale cyan.
        context.SetFillColor({0xE0E0 / 65535.0, 1, 1, 1});
        context.FillRect(toolbox::ToRectF(cell.rect));
    }
    // The background is drawn by now, so a cell without text still shows its highlight or tint.
    if (!text || !text[0])
        return;
    context.SetFillColor({g.black.red / 65535.0, g.black.green / 65535.0, g.black.blue / 65535.0, 1});
    CheesyDrawThemeTextBox(text, 0, &cell.rect, 0, 14, false, &context);
}

toolbox::WindowRef OpenCalendarWindow(const char* windowName, const std::string& path, Boolean progressFirst,
                                      std::vector<char>& page)
{
    toolbox::WindowRef window = nullptr;
    if (toolbox::CreateWindowFromNib("graph", windowName, &window) != noErr)
        return nullptr;
    // Taken before the fetch, because the window may be gone when the fetch returns. The raw
    // pointer is used afterwards only if this reference still holds; otherwise there is nothing
    // left to dispose of.
    const toolbox::WeakWindowRef weak(window);
    if (FetchCalendarPage(path, page, progressFirst) != noErr || !weak) {
        if (weak)
            toolbox::DisposeWindow(window);
        return nullptr;
    }
    return window;
}

void SetUpCalendarList(toolbox::ListViewRef browser, CalendarCellText cellText, const ColumnInfo* columns,
                       size_t columnCount, bool sortByText, bool centreByPosition)
{
    using namespace toolbox;
    ListViewCallbacks callbacks;
    // Each callback keeps its own copy of cellText, so whatever cellText refers to must outlive
    // the callbacks or they must be replaced first, as ~EarningsCalObject does.
    callbacks.itemData = [cellText](ListViewRef, uint32_t item, FourCC property, ListCellData& data) {
        const char* text = cellText(item, property);
        if (!text)
            return OSStatus(paramErr);
        data.text = text;
        return OSStatus(noErr);
    };
    if (sortByText) {
        callbacks.compare = [cellText](ListViewRef, uint32_t one, uint32_t two, FourCC property) {
            const char* ta = cellText(one, property);
            const char* tb = cellText(two, property);
            if (!ta || !tb)
                return true;
            // Compares bytes, so capitals come before small letters and figures are ordered as
            // text.
            return std::strcmp(ta, tb) < 0;
        };
    } else {
        // Every pair keeps its order: a header click leaves the rows as they came.
        callbacks.compare = [](ListViewRef, uint32_t, uint32_t, FourCC) { return false; };
    }
    callbacks.draw = [cellText](ListViewRef, DrawContext& context, const ListDrawInfo& cell) {
        DrawCalendarCell(context, cell, cellText(cell.item, cell.property));
    };
    SetListViewCallbacks(browser, callbacks);
    for (size_t i = 0; i < columnCount; ++i) {
        const ColumnInfo& column = columns[i];
        ListColumnDesc desc;
        desc.property = column.property;
        desc.title = column.title;
        desc.width = uint16_t(column.defaultWidth);
        desc.minWidth = 20;
        desc.maxWidth = 400;
        if (centreByPosition)
            desc.justification = column.defaultPosition == 1 ? ListJustification::Center : ListJustification::Default;
        // The custom-drawn flag goes with the draw callback above, which paints both the
        // background and the text of these cells.
        desc.flags = kListColumnSortable | kListColumnMovable | kListColumnResizable | kListColumnCustomDrawn;
        AddListViewColumn(browser, desc);
    }
    SetListViewRowHeight(browser, 16);
    SetListViewSelectionMode(browser, ListSelectionMode::Multiple);
}

OSStatus FetchCalendarPage(const std::string& path, std::vector<char>& page, Boolean progressFirst)
{
    const std::string server = CalendarServer();
    if (server.empty())
        return kSimpleDownloadBadURLErr;
    // The path is appended as it is, so it must begin with '/' and have its variable parts encoded
    // already.
    const std::string url = server + path;
    OSStatus status = MyHTTPSimpleGet(url.c_str(), page, 1, true, progressFirst);
    // Any failure of the first try leads here, not just a timeout, and the status of this second
    // try is the one returned.
    if (status != noErr)
        status = MyHTTPSimpleGet(url.c_str(), page, 11, true, false);
    // Callers hand page.data() to readers that run to a NUL, so an empty page becomes an empty
    // string and not a possibly null pointer.
    if (status == noErr && page.empty())
        page.push_back(0);
    return status;
}
