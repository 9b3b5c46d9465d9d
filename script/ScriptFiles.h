// The script files of a folder pair: the active folder and its inactive
// twin ("Vtl Scripts (active)" / "(inactive)", selector 4; the Trawlix pair,
// selector 6). Scripts are numbered from 1 over the active folder, then the
// inactive one, each folder's names in byte order (a directory's own order
// is not stable); invisible names and sub-folders are not counted.
#pragma once

#include "foundation/MacTypes.h"
#include "toolbox/Files.h"

// The file of that number. Fills *spec and, when isActive is not null,
// whether it lies in the active folder. The error of locating a folder, or
// fnfErr for a number past the last file (or below 1).
OSErr GetVtlScriptSpec(short scriptNumber, toolbox::FSSpec* spec, Boolean* isActive, long folderSelector);

// The number of the script called name in the pair, or 0 when there is none
// (or a folder cannot be located).
short GetVtlScriptNumber(const char* name, long folderSelector);
