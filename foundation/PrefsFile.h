// The preferences file: a resource file "Vantrel X Prefs" (the name is the
// string resource 'STR ' 128) in the user's preferences folder, holding the
// preferences record as 'pref' 6969 and the aliases of the portfolio
// documents to reopen as 'alis' 1 to n.
//
// It is opened and closed around every access. A reference number indexes
// a table of open files; 0 and -1 are the two failures of OpenPrefsFile.
// Opening a file that is already open gives its reference again, and it
// stays open until every opener has closed it.
#pragma once

#include "foundation/MacTypes.h"

#include <string>

// The operation was given a reference to no open file.
enum : OSErr { fnOpnErr = -38 };

// File permissions.
enum : SInt8 { fsCurPerm = 0, fsRdPerm = 1, fsWrPerm = 2, fsRdWrPerm = 3 };

enum { kPrefsFileNameStrID = 128 };
constexpr OSType kPrefsFileCreator = 'Lksp';
constexpr OSType kPrefsFileType = 'pref';

// Opens the file named by string resource nameStrID in the user's
// preferences folder (made when missing). A missing file is created (with
// that type and creator) when create is true. Returns the reference, 0 when
// the name resource is missing or the folder or file cannot be found or
// created, -1 when the file cannot be opened. A damaged file is opened as an
// empty one when create is true (the next save rewrites it whole) and cannot
// be opened otherwise. Linux files have no invisible flag; invisible is
// ignored.
short OpenPrefsFile(SInt8 permission, Boolean create, short nameStrID, Boolean invisible, OSType creator,
                    OSType fileType);
// OpenPrefsFile(fsRdWrPerm, true, 128, false, 'Lksp', 'pref').
short OpenLarkspirePrefsFile();

// Copies resource (type, id) of the file into buffer: min(size, resource
// size) bytes, the rest of the buffer untouched, 0. A missing resource fills
// size zero bytes and gives resNotFound (-192); refNum 0, -1 or a closed
// reference gives fnOpnErr (-38).
OSErr GetResourceStuff(short refNum, void* buffer, long size, ResType type, short id);

// Replaces resource (type, id) with a copy of size bytes and writes the file
// at once, atomically. fnOpnErr as above; wrPermErr for a file opened read
// only; the write's status otherwise (on failure file and resource stay as
// they were).
OSErr SaveResource(short refNum, const void* data, long size, ResType type, short id);

// Closes the file and sets *refNum to 0; nothing when refNum is NULL.
void ClosePrefsFile(short* refNum);

// Deletes the file of that name from the user's preferences folder: fnfErr
// when there is none, bdNamErr for a name that is not a plain file name,
// fBsyErr while it is open. Deleting the preference domain's file also
// drops the domain's values in memory, so nothing writes them back.
OSErr DeletePrefsFile(const std::string& name);
