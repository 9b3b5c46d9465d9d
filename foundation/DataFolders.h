// The data folders: "Vantrel X Data" in the user's data folder and its
// sub-folders, plus folders beside the application; created the first
// time anyone asks for them. The paths of the logs and application-data
// folders are kept for the run.
#pragma once

#include "foundation/Files.h"
#include "foundation/MacTypes.h"

#include <string>

// Folder selectors.
enum {
    kAppFolderBesideApplication = 0,
    kAppFolderLogs = 1,
    kAppFolderHistoricalIntradayLogs = 2,
    kAppFolderAlertAppleScripts = 3,
    kAppFolderScriptsActive = 4,
    kAppFolderScriptsInactive = 5,
    kAppFolderTrawlixScriptsActive = 6,
    kAppFolderTrawlixScriptsInactive = 7,
    kAppFolderApplicationData = 8,
    kAppFolderPlugins = 9,
    kAppFolderPluginsInactive = 10,
};

// Path ids whose paths are kept for the run.
enum {
    kLogsPathID = 2010,             // the logs folder, whatever selector is passed
    kBesideApplicationPathID = 2012, // the optimiser's results, named by string 2012; in the data folder
    kApplicationDataPathID = 2013,   // the application-data folder, whatever selector is passed
    kSparePathID = 2014,             // from the selector of its first call
};

// Callers' path buffers hold this many bytes.
enum { kAppFolderPathSize = 2048 };

extern const char kDataFolderName[];  // "Vantrel X Data"

// The name of a sub-folder of the data folder (selectors 1 to 10); NULL
// for any other selector.
const char* GetAppFolderName(short selector);

// The folder's specification and directory id, creating what is missing.
// Selector 0 names, beside the application, the folder called by string
// nameStrID; the others ignore nameStrID. paramErr for an unknown
// selector, resNotFound for an unknown string; when a folder cannot be
// created, its error, with *folder naming the missing folder.
OSErr GetSpecialAppFolderSpec(FSSpec* folder, long* dirID, short nameStrID, short selector);

// The folder's path with a trailing "/" into path (kAppFolderPathSize
// bytes). On failure path is empty and the error is returned; a path
// that does not fit the buffer fails with paramErr.
OSErr GetSpecialAppFolderPath(char* path, short pathID, short selector);

// The same folder's path (pathID 0) without the trailing "/"; empty when
// GetSpecialAppFolderPath fails.
std::string SpecialAppFolderPath(short selector);
