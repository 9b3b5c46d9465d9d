// Alerts, the system beep, the save and open dialogs and the save-changes
// question. Under a headless run a dialog nobody answers is cancelled at
// once; tests answer them through the hooks.
#pragma once
#include "toolbox/Status.h"

#include <functional>
#include <string>
#include <vector>

namespace toolbox {

// A modal stop alert with one OK button. Under a headless test run it is
// answered at once (see SetAlertHook).
void StopAlert(const std::string& message, const std::string& explanation = {});

// The system beep.
void SysBeep();
// Tests count beeps instead of sounding them; cleared with {}.
void SetBeepHook(std::function<void()> hook);
// Beeps since the process started (tests read it).
int GetSysBeepCount();

// Tests install a hook that sees every alert instead of a modal dialog.
using AlertHook = std::function<void(const std::string& message, const std::string& explanation)>;
void SetAlertHook(AlertHook hook);

// ---- Save dialog --------------------------------------------------------------

struct SaveDialogOptions {
    std::string defaultName;
    std::string cancelLabel;  // empty: the usual "Cancel"
    std::string folder;       // where it opens; empty: see DefaultDialogFolder
    std::string filter;       // the document type, "Portfolio (*.folio)"; empty: every file
};

struct SaveDialogReply {
    bool cancelled = true;
    std::string folder;      // the chosen folder, absolute
    std::string name;        // the name as typed
    bool replacing = false;  // the user agreed to replace an existing item
};

// Where a dialog without a folder opens: the folder of the user's last
// save in this run, else the user's documents folder (the XDG one) when it
// exists, else HOME; never the working folder.
std::string DefaultDialogFolder();
// The folder RunSaveDialog remembers (also from its hook's answers); empty
// forgets it.
void RememberDialogFolder(const std::string& folder);

SaveDialogReply RunSaveDialog(const SaveDialogOptions& options);
using SaveDialogHook = std::function<SaveDialogReply(const SaveDialogOptions& options)>;
void SetSaveDialogHook(SaveDialogHook hook);

// ---- Open dialog --------------------------------------------------------------

struct OpenDialogOptions {
    bool allowMultiple = true;
    std::string folder;  // empty: see DefaultDialogFolder
    // Which items are shown; every item when empty.
    std::function<bool(const std::string& path, bool isFolder)> filter;
};

// The chosen items' absolute paths; userCanceledErr when cancelled.
OSStatus RunOpenDialog(const OpenDialogOptions& options, std::vector<std::string>* paths);
// An empty answer cancels.
using OpenDialogHook = std::function<std::vector<std::string>(const OpenDialogOptions& options)>;
void SetOpenDialogHook(OpenDialogHook hook);

// ---- Caution ----------------------------------------------------------------------

// A caution alert with the action's button and Cancel, Cancel the default
// (Return and Escape both cancel): true only when the action is chosen.
// Headless, nobody can choose it: false.
bool CautionAlert(const std::string& message, const std::string& explanation, const std::string& actionTitle);
using CautionAlertHook =
    std::function<bool(const std::string& message, const std::string& explanation, const std::string& actionTitle)>;
void SetCautionAlertHook(CautionAlertHook hook);

// ---- Save changes? ------------------------------------------------------------

enum class SaveChangesAction : int { Save = 1, Cancel = 2, DontSave = 3 };

// Whether to save the document before closing it or, `quitting`, before
// the application quits.
SaveChangesAction AskSaveChanges(const std::string& documentName, bool quitting);
using AskSaveChangesHook = std::function<SaveChangesAction(const std::string& documentName, bool quitting)>;
void SetAskSaveChangesHook(AskSaveChangesHook hook);

}  // namespace toolbox
