// The Get-Info window.
#include "windows/GetInfoWindow.h"

#include "engine/ExtendedQuotePages.h"
#include "engine/QuoteParsers.h"
#include "engine/Tickers.h"
#include "foundation/ColorTextView.h"
#include "foundation/DateTexts.h"
#include "foundation/Globals.h"
#include "foundation/HTTPGetter.h"
#include "foundation/Strings.h"
#include "foundation/WindowStorage.h"
#include "toolbox/Dialogs.h"
#include "toolbox/Images.h"
#include "toolbox/Preferences.h"
#include "toolbox/CustomViews.h"
#include "toolbox/WindowGroups.h"
#include "windows/PortfolioCells.h"
#include "windows/PortfolioServices.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using toolbox::Event;
using toolbox::WeakWindowRef;

namespace {

// Opens and runs the quote information windows, each with a record in its window storage and a
// module that receives its quote events. Opening registers the symbol; ticks then arrive as events
// under the module's pluginID and are drawn into the controls. Tab commands and a 60-second timer
// fetch the page for the current tab. A fetch can dispatch events that close the window, so code
// that continues after one must find the record again through a weak reference. At quit the open
// windows are saved as a list, from which they can be reopened.
constexpr const char* kDefaultTabKey = "DefaultGetInfoTab";
constexpr const char* kWindowsKey = "GetInfoWindows";
// Seconds from the start of 1904 to the start of 1970: 66 years with 17 leap days are 24107 days
// of 86400 seconds.
constexpr UInt32 kUnixToMacEpoch = 2082844800;

// Every window's module can get the terminate event. The first one saves the list for all and sets
// this, so later ones do not save again after windows have begun to close.
bool sSavedAtQuit = false;

// The collapsed window shows the header alone: 38 pixels below whatever
// the window carries above its body (the menu bar).
int CollapsedHeight(WindowRef window)
{
    ControlRef body = nullptr;
    // A window without a 'Body' control counts as having nothing above it. With the body's top at
    // 22 the result is 38 + 22 = 60.
    const int above = GetControlBySigAndID(window, 'Body', 0, &body) == noErr ? toolbox::GetControlBounds(body).top : 0;
    return kGetInfoCollapsedHeight + std::max(0, above);
}

// The window's record, or NULL once the window or its record is gone.
GetInfoWindowStruct* Refind(const WeakWindowRef& window)
{
    WindowRef w = window.get();
    // The type is checked before the cast, since the storage of another kind of window has another
    // layout.
    if (!w || GetWindowType(w) != kGetInfoWindowType)
        return nullptr;
    return static_cast<GetInfoWindowStruct*>(GetWindowStorage(w));
}

// Compares addresses along the live list and never reads through the module passed in, which may
// already be freed. The pluginID is checked too, because a new module could have taken the same
// address.
bool IsLiveModule(const ModuleRec* module, OSType pluginID)
{
    for (const ModuleRec* m = g.moduleList; m; m = m->next)
        if (m == module && m->pluginID == pluginID)
            return true;
    return false;
}

void SetColorText(WindowRef window, SInt32 id, const std::string& text)
{
    ControlRef control = nullptr;
    if (GetControlBySigAndID(window, 'DTxt', id, &control) == noErr)
        toolbox::SetControlData(control, kControlStaticTextCFStringTag, text.data(), text.size());
}

void SetColorTextColor(WindowRef window, SInt32 id, const RGBColor* color)
{
    // A null colour leaves the text in the colour it has.
    ControlRef control = nullptr;
    if (!color || GetControlBySigAndID(window, 'DTxt', id, &control) != noErr)
        return;
    ControlFontStyleRec style{};
    style.flags = kControlUseForeColorMask;
    style.foreColor = *color;
    toolbox::SetControlData(control, kControlFontStyleTag, &style, sizeof style);
}

const RGBColor* SignColor(float value)
{
    return value > 0 ? &g.darkGreen : value < 0 ? &g.darkRed : &g.black;
}

std::string Format(const char* format, double value)
{
    // The format must hold exactly one floating-point conversion: "%.2f%%" with 1.5 gives "1.50%".
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string Volume(long volume)
{
    char text[64];
    return CreateVolumeCString(volume, ',', text);
}

// The page at url, first with a 1 s start, then once more with 11 s.
OSStatus FetchText(const std::string& url, std::vector<char>& data)
{
    if (url.empty())
        return paramErr;
    OSStatus err = MyHTTPSimpleGet(url.c_str(), data, 1, true, false);
    if (err != noErr)
        err = MyHTTPSimpleGet(url.c_str(), data, 11, true, false);
    return err;
}

// An image fetched in binary mode; a null image when it fails or does not
// decode.
// The image at url; null when it did not come, and *why says so.
toolbox::Image FetchImage(const std::string& url, std::string* why = nullptr)
{
    std::vector<char> data;
    const OSStatus err = url.empty() ? OSStatus(kSimpleDownloadBadURLErr)
                                     : MyHTTPSimpleGet(url.c_str(), data, 11, false, false);
    if (err != noErr) {
        if (why)
            *why = LastDownloadFailureText(err, url);
        return {};
    }
    toolbox::Image image = toolbox::Image::FromData(data.data(), data.size());
    // The message names only the scheme and host, by cutting the URL at the first slash after
    // "://".
    if (image.IsNull() && why)
        *why = "no image in the answer from " + url.substr(0, url.find('/', url.find("://") + 3));
    return image;
}

// Copies at most size - 1 bytes and ends them with a NUL, so the source needs no terminator. A
// 40-byte piece put into a 32-byte field keeps 31 bytes. The size must be at least 1, or the
// subtraction wraps around.
void CopyBounded(char* field, size_t size, const char* from, size_t length)
{
    const size_t n = std::min(length, size - 1);
    std::memcpy(field, from, n);
    field[n] = 0;
}

SInt32 DefaultTab()
{
    // A preference that is missing, not an integer or out of range gives the first tab.
    const std::optional<toolbox::PlistValue> value = toolbox::CopyAppValue(kDefaultTabKey);
    const int64_t tab = value ? value->integerOr(1) : 1;
    return tab < 1 || tab > kGetInfoTabCount ? 1 : SInt32(tab);
}

void FetchCurrentTab(GetInfoWindowStruct* gi)
{
    // Taken before any download: afterwards gi may point to a freed record.
    const WeakWindowRef window(gi->window);
    const long tab = GetControlValueByID(gi->window, 'Tab#', 0);
    // The pane count is the larger of the built-in tab count and the tab control's own maximum, so
    // a window with extra tabs has those panes hidden as well.
    const long panes = std::max<long>(kGetInfoTabCount, [&] {
        ControlRef tabs = nullptr;
        return GetControlBySigAndID(gi->window, 'Tab#', 0, &tabs) == noErr ? long(toolbox::GetControlMaximum(tabs))
                                                                            : 0L;
    }());
    for (long id = panes; id >= 1; --id)
        HideControlBySigAndID(gi->window, 'TabN', SInt32(id), id != tab);
    switch (tab) {
    case 1: {
        char symbol[kSymbolFieldSize + 2];
        // The download gets a copy of the symbol, because the one in the record disappears if the
        // window closes meanwhile.
        std::strcpy(symbol, gi->symbol);
        HideShowSpinControl(gi->window, 0);
        DownloadExtendedQuoteInformation(symbol, gi->module);
        // The spinner is touched again only if the window is still there. The data itself comes
        // back as an event to the module, not as a result here.
        if (Refind(window))
            HideShowSpinControl(window.get(), 1);
        break;
    }
    case 2:
        GetNewsForQuote(gi);
        break;
    case 3:
    case 4:
    case 5:
        // Tabs 3, 4 and 5 show charts 0, 1 and 2.
        DrawGetInfoGraph(gi, short(tab - 3));
        break;
    default:
        break;
    }
}

void SaveListAtQuit()
{
    toolbox::PlistValue::Array array;
    WindowStorageRec* iterator = nullptr;
    WindowRef window = nullptr;
    for (GetWindowOfType(kGetInfoWindowType, &window, &iterator); window;
         GetWindowOfType(kGetInfoWindowType, &window, &iterator)) {
        // At a Glance blocks live in groups of their own: not reopened.
        if (toolbox::GetWindowGroup(window) != toolbox::GetDocumentWindowGroup())
            continue;
        auto* gi = static_cast<GetInfoWindowStruct*>(GetWindowStorage(window));
        if (gi)
            SaveQuoteWindowInfoInCFArray(array, window, gi->symbol);
    }
    // The whole saved list is replaced, so a window closed earlier does not come back.
    toolbox::SetAppValue(kWindowsKey, toolbox::PlistValue(std::move(array)));
    toolbox::SynchronizeAppValues();
    sSavedAtQuit = true;
}

// Undoes what opening set up, in an order that matters. The timer and the module's handler stop
// first, since both lead back to this record. The ticker is unregistered while the module still
// exists, and the storage goes last. The window itself is left to the default close handling.
void CloseGetInfoWindow(GetInfoWindowStruct* gi)
{
    WindowRef window = gi->window;
    if (gi->refreshTimer)
        toolbox::RemoveEventLoopTimer(gi->refreshTimer);
    gi->refreshTimer = nullptr;
    // The tab showing at the close becomes the first tab of the next window opened.
    toolbox::SetAppValue(kDefaultTabKey, toolbox::PlistValue(int64_t(GetControlValueByID(window, 'Tab#', 0))));
    toolbox::SynchronizeAppValues();
    if (gi->moduleHandler)
        toolbox::RemoveEventHandler(gi->moduleHandler);
    gi->moduleHandler = nullptr;
    UnRegisterTicker(gi->symbol, gi->module);
    ReleaseModule(gi->module);
    gi->module = nullptr;
    // The record is gone after this line, so what follows uses the local window reference.
    RemoveWindowStorage(window);
    WindowRef other = nullptr;
    GetWindowOfType(kGetInfoWindowType, &other, nullptr);
    // Closing the last window in normal running empties the saved list, so none is reopened. While
    // quitting, the list just saved must survive the windows closing one after another. The search
    // runs after the storage is removed so that it does not find this window.
    if (!(g.flags & kQuittingFlag) && !other) {
        toolbox::SetAppValue(kWindowsKey, toolbox::PlistValue(toolbox::PlistValue::Array{}));
        toolbox::SynchronizeAppValues();
    }
}

// A window disposed of without its close event (the record is still
// there): it stops its timer, handler and module; the saved list is not
// touched.
void ReleaseGetInfoWindow(GetInfoWindowStruct* gi)
{
    if (gi->refreshTimer)
        toolbox::RemoveEventLoopTimer(gi->refreshTimer);
    if (gi->moduleHandler)
        toolbox::RemoveEventHandler(gi->moduleHandler);
    UnRegisterTicker(gi->symbol, gi->module);
    ReleaseModule(gi->module);
    RemoveWindowStorage(gi->window);
}

// The window's own handler finds its record at each event: after the close
// the record is gone while the window still gets its closed event.
OSStatus GetInfoWindowTargetHandler(toolbox::EventHandlerCallRef next, Event& event, void* userData)
{
    const auto window = static_cast<WindowRef>(userData);
    auto* gi = GetWindowType(window) == kGetInfoWindowType
                   ? static_cast<GetInfoWindowStruct*>(GetWindowStorage(window))
                   : nullptr;
    if (!gi)
        return eventNotHandledErr;
    // After an ordinary close the record is already gone and the test above has returned. Finding
    // one at the closed event means the close event never came, so the resources are released
    // here.
    if (event.eventClass() == toolbox::kEventClassWindow && event.kind() == toolbox::kEventWindowClosed) {
        ReleaseGetInfoWindow(gi);
        return eventNotHandledErr;
    }
    return GetInfoWindowEventHandlerProc(next, event, gi);
}

// Lets the user change the width but not the height. The height follows the disclosure control: 0
// means the collapsed height, any other value the full height noted at opening.
void SizeRule(GetInfoWindowStruct* gi, Event& event)
{
    auto bounds = event.Get<Rect>(toolbox::kEventParamCurrentBounds, toolbox::typeQDRectangle);
    if (!bounds)
        return;
    const int height = GetControlValueByID(gi->window, 'Disc', 0) == 0 ? CollapsedHeight(gi->window) : gi->expandedHeight;
    bounds->bottom = SInt16(bounds->top + height);
    const Rect now = toolbox::GetWindowBounds(gi->window);
    // A window already at the right size is not resized again, so a further bounds event caused by
    // the resize finds nothing left to do.
    if (now.height() != height || now.width() != bounds->width())
        toolbox::SizeWindow(gi->window, bounds->width(), height);
    // The corrected rectangle goes back into the event, for whoever reads it next.
    event.Set(toolbox::kEventParamCurrentBounds, toolbox::typeQDRectangle, *bounds);
}

}  // namespace

void CleanURL(char* text)
{
    if (!text)
        return;
    // Keeps the ampersand and moves the tail, its NUL included, over the four characters after it:
    // "a&amp;b" becomes "a&b". Each search starts again from the beginning, so a doubly escaped
    // "&amp;amp;" also shrinks to a single "&".
    for (char* at = std::strstr(text, "&amp;"); at; at = std::strstr(text, "&amp;"))
        std::memmove(at + 1, at + 5, std::strlen(at + 5) + 1);
    const size_t n = std::strlen(text);
    // One trailing backslash is dropped, not a run of them.
    if (n > 0 && text[n - 1] == '\\')
        text[n - 1] = 0;
}

void SaveQuoteWindowInfoInCFArray(toolbox::PlistValue::Array& array, WindowRef window, const char* symbol)
{
    // The rectangle is packed into a single integer, which OpenGetInfoWindowsFromPrefs unpacks
    // again. A null symbol is saved as an empty string, and such an entry is skipped on reopening.
    const toolbox::PlistValue::Dictionary entry{
        {"Symbol", toolbox::PlistValue(std::string(symbol ? symbol : ""))},
        {"WindowRect", toolbox::PlistValue(int64_t(PackWindowRect(toolbox::GetWindowBounds(window))))},
    };
    array.emplace_back(entry);
}

void DrawTick(GetInfoWindowStruct* gi, const GenericTickRec* tick)
{
    WindowRef w = gi->window;
    const float price = tick->price, change = tick->dayChange;
    // The price is coloured against the previous tick. A last price of 0 means there was none yet,
    // so the first tick leaves the colour alone.
    if (gi->lastTick.price != 0)
        SetColorTextColor(w, 0, Colorize(gi->lastTick.price, price));
    SetColorTextColor(w, 10, SignColor(change));
    SetColorTextColor(w, 11, SignColor(change));
    // The previous close is derived, not delivered: a price of 105 with a change of 5 gives 100,
    // hence 5.00%. A result of 0 shows 0.00% instead of dividing by zero.
    const float previousClose = price - change;
    const float percent = previousClose != 0 ? change / previousClose * 100.0f : 0.0f;
    char time[32];
    SetColorText(w, 0, Format("%.2f", price));
    SetColorText(w, 1, CreateHourMinuteSecondCString(tick->time, time));
    SetColorText(w, 10, Format("%.2f", change));
    SetColorText(w, 11, Format("%.2f%%", percent));
    SetControlCString(w, 'STxt', 0, Format("%.2f", tick->bid).c_str());
    SetControlCString(w, 'STxt', 1, Format("%.2f", tick->ask).c_str());
    SetControlCString(w, 'STxt', 2, Format("%.2f", change).c_str());
    SetControlCString(w, 'STxt', 3, Format("%.2f", price).c_str());
    SetControlCString(w, 'STxt', 4, Format("%.2f", previousClose).c_str());
    SetControlCString(w, 'STxt', 5, Format("%.2f", tick->dayOpen).c_str());
    char range[64];
    std::snprintf(range, sizeof range, "%.2f-%.2f", double(tick->dayLow), double(tick->dayHigh));
    SetControlCString(w, 'STxt', 6, range);
    std::snprintf(range, sizeof range, "%.2f-%.2f", double(tick->yearLow), double(tick->yearHigh));
    SetControlCString(w, 'STxt', 7, range);
    SetControlCString(w, 'STxt', 8, Volume(long(tick->volume)).c_str());
    // Stored last, because the colouring above needs the old price. DrawExtendedTick takes its
    // price for the yield from here.
    gi->lastTick = *tick;
}

void DrawExtendedTick(GetInfoWindowStruct* gi, const ExtendedTickRec* extended)
{
    WindowRef w = gi->window;
    char name[sizeof extended->fullName];
    // The name may fill its whole field without a NUL, so its length is bounded before it is
    // copied to a terminated buffer.
    CopyBounded(name, sizeof name, extended->fullName, strnlen(extended->fullName, sizeof extended->fullName));
    SetControlCString(w, 'STxt', 100, name);
    SetControlCString(w, 'STxt', 9, Volume(long(extended->averageVolume)).c_str());
    SetControlCString(w, 'STxt', 12, Volume(long(extended->volume1)).c_str());
    SetControlCString(w, 'STxt', 11, Volume(long(extended->volume2)).c_str());
    SetControlCString(w, 'STxt', 10, Volume(long(extended->volume3)).c_str());
    // The market value is shown in millions: 2,500,000,000 becomes 2500 before formatting. It is
    // clamped because a float can exceed what a long holds.
    SetControlCString(w, 'STxt', 13, Volume(ClampToInteger<long>(extended->marketCap / 1000000.0f)).c_str());
    SetControlCString(w, 'STxt', 14, Format("%.2f", extended->EPS).c_str());
    char dividend[64];
    // The yield uses the last tick drawn, so it depends on ticks having come first: a dividend of
    // 1 at a price of 50 shows "1.00 (2.00%)".
    const float price = gi->lastTick.price;
    // No price yet: no yield to show.
    if (price != 0)
        std::snprintf(dividend, sizeof dividend, "%.2f (%.2f%%)", double(extended->dividend),
                      double(extended->dividend / price * 100.0f));
    else
        std::snprintf(dividend, sizeof dividend, "%.2f (N/A)", double(extended->dividend));
    SetControlCString(w, 'STxt', 15, dividend);
    SetControlCString(w, 'STxt', 16, Format("%.2f", extended->PE).c_str());

    const std::string server = InformationServer("Logos");
    const std::string encoded = PercentEncodeSymbol(gi->symbol);
    if (server.empty())
        SetControlCFString(w, 'Logo', 0, MissingServerText("logo", "QuoteServer_Logos"));
    if (server.empty() || encoded.empty())
        return;
    // The logo download can outlive the window. From here on only the weak reference counts, and
    // neither gi nor w is used after the fetch.
    const WeakWindowRef window(w);
    const toolbox::Image logo = FetchImage(server + "/logos/" + encoded + ".GIF");
    if (logo.IsNull() || !Refind(window))
        return;
    ControlRef view = nullptr;
    if (GetControlBySigAndID(window.get(), 'Logo', 0, &view) == noErr)
        toolbox::SetImageViewImage(view, logo, toolbox::ImageScaling::None);
}

void DownloadExtendedQuoteInformation(const char* symbol, ModuleRec* module)
{
    if (!symbol || !module)
        return;
    // Both may be gone after the fetch: keep what identifies them.
    char ownSymbol[kSymbolFieldSize + 2] = {};
    CopyBounded(ownSymbol, sizeof ownSymbol, symbol, std::strlen(symbol));
    const OSType pluginID = module->pluginID;
    ExtendedTickRec extended{};
    std::vector<char> page;
    const std::string server = InformationServer("YahooPages");
    const std::string encoded = PercentEncodeSymbol(ownSymbol);
    if (server.empty() || encoded.empty() || FetchText(server + "/q?d=t&s=" + encoded, page) != noErr)
        return;
    // An empty vector may have no data pointer, so an empty answer is turned into an empty string
    // for the parser.
    if (page.empty())
        page.push_back(0);
    ParseExtendedYahooStockProc(ownSymbol, page.data(), &extended);
    // The result is posted to the module and not drawn here. It reaches DrawExtendedTick through
    // the event handler, provided the module outlived the fetch.
    if (IsLiveModule(module, pluginID))
        SendPluginSpecificEvent(module, pluginID, kExtendedQuoteEventKind, &extended);
}

void GetNewsForQuote(GetInfoWindowStruct* gi)
{
    const WeakWindowRef window(gi->window);
    HideShowSpinControl(gi->window, 0);
    std::vector<char> reply;
    const std::string server = InformationServer("YahooPages");
    const std::string encoded = PercentEncodeSymbol(gi->symbol);
    const OSStatus err = server.empty() || encoded.empty() ? paramErr
                                                           : FetchText(server + "/dnh?n=20&s=" + encoded, reply);
    // The download may have closed the window, so the record is looked up afresh before any
    // control is touched.
    gi = Refind(window);
    if (!gi)
        return;
    // A failed download leaves the news shown before in place.
    if (err != noErr) {
        HideShowSpinControl(gi->window, 1);
        return;
    }
    // The terminator lets the line scan below treat the reply as one string.
    reply.push_back(0);
    const char* line = reply.data();
    // Fills up to six link slots, and the slot number advances only when an item is used. A blank
    // line has no tabs and so ends the list as well.
    for (int slot = 0; slot < 6 && line && *line;) {
        const char* end = std::strpbrk(line, "\r\n");
        const std::string text(line, end ? size_t(end - line) : std::strlen(line));
        line = end ? end + 1 : nullptr;
        // Lines may end in CR, LF or both. Skipping the LF of a pair keeps it from being read as
        // an empty line, which would end the list.
        if (end && *end == '\r' && *line == '\n')
            ++line;
        // An item lies between the first four tabs: the URL after the first, the headline after
        // the second, the time after the third. Text before the first tab and after the fourth is
        // ignored. With tabs at 1, 5, 9 and 13 the URL is the 3 characters from offset 2.
        size_t tabs[4];
        size_t from = 0, found = 0;
        for (; found < 4; ++found) {
            const size_t t = text.find('\t', from);
            if (t == std::string::npos)
                break;
            tabs[found] = t;
            from = t + 1;
        }
        if (found < 4)
            break;  // a line without its four tabs ends the list
        char url[256], headline[256], time[32];
        CopyBounded(url, sizeof url, text.data() + tabs[0] + 1, tabs[1] - tabs[0] - 1);
        CopyBounded(headline, sizeof headline, text.data() + tabs[1] + 1, tabs[2] - tabs[1] - 1);
        CopyBounded(time, sizeof time, text.data() + tabs[2] + 1, tabs[3] - tabs[2] - 1);
        CleanURL(url);
        CleanURL(headline);
        if (std::strncmp(headline, "[$$]", 4) == 0)
            continue;  // subscription items take no slot
        // A time beyond what the clock can hold is the last it can: never a
        // wrap-around to 1904.
        const UInt32 seconds = std::min<UInt32>(ParseVolume(time), UINT32_MAX - kUnixToMacEpoch) + kUnixToMacEpoch;
        char date[32];
        CreateDateYearAndMinuteCString(seconds, date);
        ControlRef link = nullptr;
        // An item whose link control is missing still uses up its slot. Slot 0 pairs the link with
        // text control 20, slot 5 with 25.
        if (GetControlBySigAndID(gi->window, 'URLV', slot, &link) == noErr) {
            toolbox::SetLinkTextView(link, url, headline);
            toolbox::ShowControl(link);
            SetColorText(gi->window, 20 + slot, std::string(headline) + "  -  " + date);
        }
        ++slot;
    }
    HideShowSpinControl(gi->window, 1);
}

OSStatus DrawGetInfoGraph(GetInfoWindowStruct* gi, short chart)
{
    static const char* const kTimes[] = {"time=1dy&freq=5mi", "time=3mo&freq=1dy", "time=1yr&freq=1wk"};
    if (chart < 0 || chart > 2)
        return paramErr;
    const WeakWindowRef window(gi->window);
    HideShowSpinControl(gi->window, 0);
    const std::string server = InformationServer("ChartImages");
    char query[512];
    std::snprintf(query, sizeof query,
                  "?symb=%s&%s&uf=8&lf=268435456&lf2=0&lf3=0&ma=2&type=4&country=US&mocktick=1&doChartIV=0&size=1"
                  "&style=962&rand=%d",
                  PercentEncodeSymbol(gi->symbol).c_str(), kTimes[chart], int(g.errorCount));
    ++g.errorCount;  // no two requests share a URL
    // Stays an error when there is no server or the symbol encodes to nothing, since no download
    // is tried then.
    OSStatus err = paramErr;
    toolbox::Image image;
    std::string why;
    if (server.empty()) {
        why = MissingServerText("chart", "QuoteServer_ChartImages");
    } else if (!PercentEncodeSymbol(gi->symbol).empty()) {
        image = FetchImage(server + ChartImagePagePath() + query, &why);
        err = image.IsNull() ? OSStatus(ioErr) : noErr;
        if (err != noErr)
            why = "The chart did not download: " + why;
    }
    // A window closed during the download ends the call with the cancelled error, and the image is
    // dropped.
    gi = Refind(window);
    if (!gi)
        return userCanceledErr;
    ControlRef view = nullptr;
    // Either the image goes into the chart's view or, on failure with a reason known, the reason
    // does.
    if (err == noErr && GetControlBySigAndID(gi->window, 'HIiv', chart, &view) == noErr)
        err = toolbox::SetImageViewImage(view, image, toolbox::ImageScaling::ScaleToFit);
    else if (!why.empty() && GetControlBySigAndID(gi->window, 'HIiv', chart, &view) == noErr &&
             toolbox::ImageViewImageSerial(view) == 0)
        SetControlCFString(gi->window, 'HIiv', chart, why);  // where the chart would be; a chart shown stays
    HideShowSpinControl(gi->window, 1);
    return err;
}

void GetInfoTimerProc(toolbox::EventLoopTimerRef, void* window)
{
    // The timer carries the window, not the record, and takes the same route as a tab click: the
    // 'Frsh' command ends in FetchCurrentTab.
    SendCommandProcessEventToTarget(toolbox::GetWindowEventTarget(static_cast<WindowRef>(window)), 'Frsh');
}

// Serves two installations. Module events come straight from the application target with the
// record as user data; window and command events come through GetInfoWindowTargetHandler, which
// has looked the record up first.
OSStatus GetInfoWindowEventHandlerProc(toolbox::EventHandlerCallRef, Event& event, void* userData)
{
    auto* gi = static_cast<GetInfoWindowStruct*>(userData);
    const FourCC eventClass = event.eventClass();
    if (gi->module && eventClass == gi->module->pluginID) {
        switch (event.kind()) {
        case kQuoteEventKind:
        case kEndOfDayQuoteEventKind: {
            GenericTickRec tick{};
            // The tick is drawn only when the event delivered it in full; the event counts as
            // handled either way.
            if (event.GetParameter(toolbox::kEventParamDirectObject, kTickParamType, &tick, sizeof tick) == noErr)
                DrawTick(gi, &tick);
            return noErr;
        }
        case kExtendedQuoteEventKind: {
            ExtendedTickRec extended{};
            if (event.GetParameter(toolbox::kEventParamDirectObject, kExtendedTickParamType, &extended,
                                   sizeof extended) == noErr)
                DrawExtendedTick(gi, &extended);
            return noErr;
        }
        case kTerminateEventKind:
            // The save comes before this window's close, while the open windows can still all be
            // listed.
            if (!sSavedAtQuit)
                SaveListAtQuit();
            SendWindowCloseEvent(gi->window);
            return noErr;
        default:
            return eventNotHandledErr;
        }
    }
    if (eventClass == toolbox::kEventClassWindow) {
        switch (event.kind()) {
        case toolbox::kEventWindowClose:
            CloseGetInfoWindow(gi);
            return eventNotHandledErr;  // the default handling disposes of the window
        case toolbox::kEventWindowBoundsChanged: {
            const auto attributes = event.Get<uint32_t>(toolbox::kEventParamAttributes, toolbox::typeUInt32);
            // Changes with neither of these attribute bits pass on unaltered; the others have
            // their height forced.
            if (!attributes || !(*attributes & 6))
                return eventNotHandledErr;
            SizeRule(gi, event);
            return noErr;
        }
        default:
            return eventNotHandledErr;
        }
    }
    if (eventClass == toolbox::kEventClassCommand && event.kind() == toolbox::kEventCommandProcess) {
        const auto command = toolbox::GetCommandFromEvent(event);
        if (!command)
            return eventNotHandledErr;
        switch (command->commandID) {
        case 'Disc': {
            Rect bounds = toolbox::GetWindowBounds(gi->window);
            // The control already holds its new value when the command arrives, so 0 means
            // collapse now. The top edge stays: with a top of 100 and a full height of 400 the
            // bottom becomes 500.
            const bool collapsed = GetControlValueByID(gi->window, 'Disc', 0) == 0;
            bounds.bottom = SInt16(bounds.top + (collapsed ? CollapsedHeight(gi->window) : gi->expandedHeight));
            toolbox::SetWindowBounds(gi->window, bounds);
            return noErr;
        }
        case 'Tab#':
        case 'Frsh':
            FetchCurrentTab(gi);
            return noErr;
        default:
            return eventNotHandledErr;
        }
    }
    return eventNotHandledErr;
}

// The symbol buffer is both input and output. It must be writable and large enough for the default
// "QQQQ" and for the registered form copied back below.
WindowRef NewGetInfoWindow(char* symbol, const Rect* bounds)
{
    if (!symbol)
        return nullptr;
    if (!symbol[0])
        std::strcpy(symbol, "QQQQ");
    if (std::strlen(symbol) > kMaxSymbolLength) {
        MySysBeep(1);
        return nullptr;
    }
    // The text view's class is registered before the window is built from its nib.
    RegisterHIColorTextView();
    WindowRef window = nullptr;
    if (toolbox::CreateWindowFromNib("GetInfo", "GetInfoWindow", &window) != noErr)
        return nullptr;
    auto* gi = static_cast<GetInfoWindowStruct*>(NewWindowStorage(window, kGetInfoWindowType, sizeof(GetInfoWindowStruct)));
    if (!gi) {
        toolbox::DisposeWindow(window);
        return nullptr;
    }
    gi->window = window;
    gi->module = CreateUinqueModule(kGetInfoModuleType);
    const OSType pluginID = gi->module->pluginID;
    // This handler sits on the application and not on the window, so it does not go away with it.
    // It holds the raw record, and both release paths must remove it before the storage.
    toolbox::InstallEventHandler(toolbox::GetApplicationEventTarget(), GetInfoWindowEventHandlerProc,
                                 {{pluginID, kQuoteEventKind},
                                  {pluginID, kEndOfDayQuoteEventKind},
                                  {pluginID, kExtendedQuoteEventKind},
                                  {pluginID, kTerminateEventKind}},
                                 gi, &gi->moduleHandler);
    toolbox::InstallEventHandler(toolbox::GetWindowEventTarget(window), GetInfoWindowTargetHandler,
                                 {{toolbox::kEventClassWindow, toolbox::kEventWindowClose},
                                  {toolbox::kEventClassWindow, toolbox::kEventWindowClosed},
                                  {toolbox::kEventClassWindow, toolbox::kEventWindowBoundsChanged},
                                  {toolbox::kEventClassCommand, toolbox::kEventCommandProcess}},
                                 window);
    toolbox::SetWindowTitle(window, std::string(symbol) + " Information");
    // The full height is read while the window still has its nib size; resizing first would lose
    // it.
    gi->expandedHeight = SInt16(toolbox::GetWindowBounds(window).height());
    if (bounds) {
        toolbox::MoveWindow(window, bounds->left, bounds->top);
        // Only the position, the width and whether the window was collapsed are taken from the
        // bounds. Any height above the collapsed one opens at the full height, whatever was saved.
        const bool collapsed = bounds->bottom <= bounds->top + CollapsedHeight(window);
        if (collapsed)
            SetControlValueByID(window, 'Disc', 0, 0);
        const int height = collapsed ? CollapsedHeight(window) : gi->expandedHeight;
        toolbox::SizeWindow(window, bounds->width(), height);
    }
    char registered[kSymbolFieldSize + 2] = {};
    std::strcpy(registered, symbol);
    RegisterTicker(gi->module, registered, 5, 0, kNoHistory, kUntilNow, nullptr, nullptr, nullptr);
    // The record keeps the symbol as it stands after registration, because closing unregisters it
    // by this text.
    CopyBounded(gi->symbol, sizeof gi->symbol, registered, std::strlen(registered));
    // The caller hands the symbol on (At a Glance to its other windows): the
    // registered form. The normalisation keeps it within 11 characters.
    std::strcpy(symbol, gi->symbol);
    // Fires for the first time at once, then every 60 seconds.
    toolbox::InstallEventLoopTimer(0.0, 60.0, GetInfoTimerProc, window, &gi->refreshTimer);
    // The tab is set before the 'Tab#' command below, which reads it to decide what to fetch.
    SetControlValueByID(window, 'Tab#', 0, DefaultTab());
    toolbox::ShowWindow(window);
    // The first fetch dispatches events: a window closed meanwhile is gone.
    const WeakWindowRef alive(window);
    SendCommandProcessEventToTarget(toolbox::GetWindowEventTarget(window), 'Tab#');
    // Null here can mean that the window opened but was closed during its first fetch.
    return Refind(alive) ? window : nullptr;
}

void OpenGetInfoWindowsFromPrefs()
{
    const std::optional<toolbox::PlistValue> value = toolbox::CopyAppValue(kWindowsKey);
    const toolbox::PlistValue::Array* array = value ? value->asArray() : nullptr;
    if (!array)
        return;
    const toolbox::PlistValue::Array entries = *array;
    // Goes from the last entry to the first, so the window saved first is created last.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        const toolbox::PlistValue* symbol = it->find("Symbol");
        const toolbox::PlistValue* rect = it->find("WindowRect");
        // A malformed entry is skipped by itself and the rest still open.
        if (!symbol || !rect || !symbol->asString() || !rect->asInteger())
            continue;
        // A symbol too long for the record is not reopened.
        if (symbol->asString()->size() > kMaxSymbolLength || symbol->asString()->empty())
            continue;
        char text[kSymbolFieldSize + 2] = {};
        std::strcpy(text, symbol->asString()->c_str());
        // The saved frame is adjusted to the present screen before use.
        const Rect bounds = toolbox::KeepWindowFrameOnScreen(UnpackWindowRect(*rect->asInteger()));
        NewGetInfoWindow(text, &bounds);
    }
}

void ResetGetInfoSavedAtQuit()
{
    // Lets a later terminate event save the list again.
    sSavedAtQuit = false;
}

void InitGetInfoWindows()
{
    sSavedAtQuit = false;
    gMarketWindows.newGetInfoWindow = [](const char* symbol, const Rect* bounds) {
        // NewGetInfoWindow writes into its symbol, so the constant text is copied to a local
        // buffer first. A null symbol leaves that buffer empty and opens the default one.
        char text[kSymbolFieldSize + 2] = {};
        if (symbol && std::strlen(symbol) > kMaxSymbolLength) {
            MySysBeep(1);
            return;
        }
        if (symbol)
            std::strcpy(text, symbol);
        NewGetInfoWindow(text, bounds);
    };
}
