// Opening documents: by the extension of their names, portfolio documents
// open in portfolio windows, graph documents in chart windows, tick logs are
// copied into the logs folder and plug-in bundles into "Plugins". Files
// arrive from the Open dialog, from the command line at launch, and from
// later starts, which hand their files to the running instance and exit.
//
// Also what the application's commands reach in windows built elsewhere;
// each owner sets its entry at start-up, and a command whose entry is null
// does nothing.
#pragma once

#include "foundation/MacTypes.h"
#include "toolbox/Files.h"

#include <string>
#include <vector>

struct ModuleRec;

struct AppWindowServices {
    void (*displayAboutBox)() = nullptr;
    void (*doPreferencesDialog)() = nullptr;
    void (*displayRulesWindow)() = nullptr;
    void (*displayTrawlixWindow)() = nullptr;
    void (*createNewTickerMetricsWindow)() = nullptr;
    OSStatus (*atAGlance)(const char* symbol) = nullptr;
    void (*newFileManagerWindow)(short folderSelector) = nullptr;
    // The chart owners of a graph document, which keep the module.
    void (*openIntradayChartDocument)(ModuleRec* module, const toolbox::FSRef* file) = nullptr;
    void (*openEndOfDayChartDocument)(ModuleRec* module, const toolbox::FSRef* file) = nullptr;
};

inline AppWindowServices gAppWindows;

// Opens every file of the list in order; an item that names no file ends
// the list with its error (earlier items stay opened). The status of the
// last item handled; items of other extensions are passed over.
OSErr OpenLarkspireFiles(const std::vector<std::string>& files);
// The Open dialog (several files, the filter below). Always 0.
OSErr SelectAndOpenFile();
// The Open dialog's filter: folders, and files whose extension is LOG,
// FOLIO or VTL.
Boolean MyNavPictureImportFilterProc(const std::string& path, Boolean isFolder);

// Opens a graph document with the module: its "GraphTypeKey" chooses the
// intraday ("kSimpleGraphType") or end-of-day chart, which keeps the
// module. A document that cannot be read, has no graph type, or cannot be
// shown yet releases the module and says so in the log.
OSStatus HandleGraphFileOpen(ModuleRec* module, const toolbox::FSRef* file);

// Copies a tick log into the logs folder, replacing one of the same name.
// A live ticker's log is written up and closed first and reopened after.
OSErr InstallTickLogFile(const std::string& path);

// ---- Launch and later starts ------------------------------------------------
// Before start-up: hands the files named on the command line to a running
// instance. True when one took them (this start then exits 0). Otherwise
// this process listens for later starts and keeps the files for
// OpenLaunchDocuments.
bool HandLaunchDocumentsToRunningInstance(int argc, char** argv);
// After start-up: opens the files named on the command line.
void OpenLaunchDocuments();
// The files taken from the command line: every argument after the program
// name that does not start with '-'.
std::vector<std::string> LaunchDocumentsFromArguments(int argc, char** argv);
// The key of this user's instance: the preferences folder.
std::string ApplicationInstanceKey();
// The open-documents event: a later start's files, opened in order, and
// the application brought forward.
OSErr OpenDocumentsEventHandler(const std::vector<std::string>& paths);

// The start-up step when no portfolio window is open: the sample portfolio
// beside the application, else a new portfolio window.
void OpenSamplePortfolio();
