// Files, folders and file dialogs of the application: extensions, catalog
// information, emptying folders, counting visible items, the save dialog
// with its name rule, the save-changes question and the open dialog.
#pragma once

#include "foundation/MacTypes.h"
#include "toolbox/Files.h"

#include <functional>
#include <vector>

using FSSpec = toolbox::FSSpec;
using FSRef = toolbox::FSRef;

// Bits of ioFlAttrib and ioFlFndrFlags.
enum : UInt8 { kioFlAttribDirMask = 0x10 };
enum : UInt16 { kIsInvisible = 0x4000 };

// Catalog information of one item.
struct CInfoPBRec {
    SInt16 ioVRefNum;      // in: volume, always 0
    SInt16 ioFDirIndex;    // in: 0, by name
    SInt32 ioDirID;        // in: the parent folder; out: the item's node id (a folder's directory id)
    Str255 ioName;         // in: the item's name
    SInt32 ioFlParID;      // out: the parent folder's node id
    UInt8 ioFlAttrib;      // out: kioFlAttribDirMask for a folder
    UInt16 ioFlFndrFlags;  // out: kIsInvisible for a name that starts with '.'
    SInt64 ioFlLgLen;      // out: a file's length in bytes
    UInt32 ioFlMdDat;      // out: modification time, seconds since 1904 (UTC)
    UInt32 ioDrNmFls;      // out: a folder's number of items
};

// The answers of the save-changes question.
using NavAskSaveChangesAction = UInt32;
enum : NavAskSaveChangesAction {
    kNavAskSaveChangesSave = 1,
    kNavAskSaveChangesCancel = 2,
    kNavAskSaveChangesDontSave = 3,
};

// The characters after the last period of the name, upper-cased, into
// `extension` (at least 256 bytes); empty without a period or when the
// name ends in one.
void GetFileExtension(ConstStr255Param name, char* extension);

// The catalog information of the item spec names (a link is
// described as itself, not followed).
OSErr FSpGetCatInfo(const FSSpec* spec, CInfoPBRec* pb);
// The item's node id and whether it is a folder; either may be null; valid
// only when the result is 0.
OSErr FSpGetFileID(const FSSpec* spec, long* nodeID, Boolean* isDirectory);

// Deletes everything inside the folder, depth first, and keeps the folder.
// Never follows a symbolic link out of it; busy items are skipped.
OSErr DeleteFolder(short vRefNum, long dirID);

// The number of items in the folder whose names do not start with '.';
// 0 when the folder cannot be read.
long FSpGetNumberFilesInDirectory(const FSSpec* folder);

// The save dialog. A chosen name without the extension (compared without
// regard to case) is cut at its first period and gets "." + extension,
// its base shortened so that the whole is at most 31 characters; then
// *replacing says whether a file of that name exists. userCanceledErr
// (with *replacing false) when cancelled. cancelLabel (length-prefixed)
// names the cancel button when given and not empty.
// The dialog's filter names the document type: "Portfolio (*.folio)".
OSErr SaveFileDialog(const char* defaultName, const char* extension, OSType fileType, OSType creator, FSSpec* file,
                     Boolean* replacing, ConstStr255Param cancelLabel);
std::string SaveDialogFilter(const char* extension);

// Save, Cancel or Don't Save, for closing a document or quitting.
NavAskSaveChangesAction OpenAskSaveChanges(ConstStr255Param documentName, Boolean quitting);

// The open dialog the application uses: several files at once, showing
// what `filter` lets through (everything when it is empty).
using OpenFileFilterProc = std::function<bool(const FSRef& item, Boolean isFolder)>;
OSErr ChooseFilesToOpen(const OpenFileFilterProc& filter, std::vector<FSRef>* files);
