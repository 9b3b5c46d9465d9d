// The application event handler and the quit sequence.
#include "app/Application.h"

#include "engine/DownloadQueue.h"
#include "engine/Modules.h"
#include "engine/Tickers.h"
#include "foundation/Globals.h"
#include "foundation/Strings.h"
#include "toolbox/Windows.h"

#include <cstdio>
#include <filesystem>

using namespace toolbox;

OSStatus DoQuitCommand()
{
    PerformanceDumpResultsToFile();
    if (g.quitFlag == 1) {
        // The main loop has already ended: only the event loop and the
        // download engine are left.
        QuitApplicationLoop();
        TearDownCommunicationLayer();
    } else {
        g.flags |= kQuittingFlag;
        AutoSaveWindowPreferences();
        SendTermToEveryModule();

        // Close front to back; a window that is still in front after its
        // close request refused, which cancels the quit.
        WindowRef asked = nullptr;
        for (WindowRef front = FrontNonFloatingWindow(); (g.flags & kQuittingFlag) && front;
             front = FrontNonFloatingWindow()) {
            if (front == asked) {
                g.flags &= ~kQuittingFlag;
                break;
            }
            asked = front;
            SendWindowCloseRequest(front);
        }

        // No received tick is lost, also when the quit was cancelled.
        SaveEveryTicker();

        if (g.flags & kQuittingFlag) {
            g.quitFlag = 1;
            QuitApplicationLoop();
        }
    }
    std::error_code ec;
    std::filesystem::remove(CrashMarkerPath(), ec);
    return noErr;
}

OSStatus AppEventEventHandlerProc(EventHandlerCallRef, Event& event, void*)
{
    if (event.eventClass() != kEventClassCommand || event.kind() != kEventCommandProcess)
        return eventNotHandledErr;
    const auto command = GetCommandFromEvent(event);
    if (!command)
        return eventNotHandledErr;
    switch (command->commandID) {
    case 'quit':
        return DoQuitCommand();
    default:
        return eventNotHandledErr;
    }
}
