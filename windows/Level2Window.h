// The level-2 window: the order book of one symbol from an exchange's
// public book server, up to 60 bid and 60 ask rows side by side coloured by
// price level, and a pressure bar comparing the shares bid and offered
// near the best prices. The page comes on an asynchronous HTTP read stream
// and is fetched again 12 seconds after each reply or failure; a reply
// still running 30 seconds after its request is stopped the same way. It
// does not use the market data engine.
#pragma once

#include "foundation/ControlUtils.h"
#include "foundation/MacTypes.h"
#include "toolbox/Http.h"
#include "toolbox/ListView.h"
#include "toolbox/RunLoop.h"
#include "toolbox/CustomViews.h"

constexpr OSType kLevel2WindowType = 'Lvl2';
enum {
    kLevel2MaxRows = 60,
    kLevel2BufferSize = 131072,
    kLevel2URLSize = 2048,
    kLevel2SymbolFieldSize = 8,  // at most 7 characters
    kLevel2WindowWidth = 409,
};
constexpr double kLevel2RefreshSeconds = 12.0;
constexpr double kLevel2ReplyTimeoutSeconds = 30.0;
constexpr const char* kPressureBarClassID = "VantrelPressureBar";

struct Level2Row {
    RGBColor color;
    UInt32 shares;
    float price;
    char participant[24];
    char time[24];
};

struct Level2WindowInfoStruct {
    WindowRef window;
    char symbol[kLevel2SymbolFieldSize];
    toolbox::HttpReadStream* stream;  // the running request; NULL when none
    SInt32 bytesReceived;
    void* clientContext;              // the record itself, for the stream's callbacks
    toolbox::EventLoopTimerRef downloadTimer;
    char buffer[kLevel2BufferSize];
    char url[kLevel2URLSize];
    toolbox::ListViewRef browser;
    float pressure;
    SInt16 bidRowCount;
    Level2Row bidRows[kLevel2MaxRows];
    SInt16 askRowCount;
    Level2Row askRows[kLevel2MaxRows];
    toolbox::EventLoopTimerRef replyTimer;  // stops a reply that does not end
};

extern const RGBColor sLevel2Colors[7];

// Opens a window for the symbol ("INTC" when NULL); beeps when a step fails
// and returns the window even then (NULL when there is none).
WindowRef NewArchapelagoLevel2Window(const char* symbol);
OSStatus Level2WindowEventHandlerProc(toolbox::EventHandlerCallRef next, toolbox::Event& event, void* userData);
void StartDownloadStream(Level2WindowInfoStruct* info);
void TerminateDownloadStream(Level2WindowInfoStruct* info);
enum class Level2StreamEvent { OpenCompleted, BytesAvailable, EndEncountered, ErrorOccurred };
void StreamCallback(Level2WindowInfoStruct* info, Level2StreamEvent type, const char* bytes, size_t count);
void ResetDownloadTimer(Level2WindowInfoStruct* info);
void DownloadTimer(toolbox::EventLoopTimerRef timer, void* info);
// 396 when the page lacks its markers.
OSStatus ParseArchapelagoLevel2QuotesBuffer(Level2WindowInfoStruct* info);
void Level2DataBrowserCustomDrawProc(toolbox::ListViewRef browser, toolbox::DrawContext& context,
                                     const toolbox::ListDrawInfo& cell);

enum : OSStatus { kLevel2NoMarkersErr = 396 };

// The pressure bar's view: a grey mark at the previous ratio and one in the
// colour of its change at the new one.
class PressureBarView : public toolbox::CustomView {
public:
    void Draw(toolbox::DrawContext& context) override;
    float previous = 0;
    float ratio = 0;
    RGBColor color{0, 0, 0};
    bool drawn = false;
};

// The window's record by its window; NULL for any other window.
Level2WindowInfoStruct* GetLevel2Info(WindowRef window);

// Start-up: the application's entry for these windows.
void InitLevel2Windows();
