// Files and folders: catalog information, create, delete, move, copy
// trees, enumerate; file specifications by folder id and name; the user's
// data folder.
//
// Node ids stand for paths: the first time a path is asked about it gets
// an id for the rest of the run (the root folder is 2). A file
// specification is (volume 0, the parent folder's node id, a name); a file
// reference is an absolute path.
//
// Names that come from outside (symbols, document names, folder names of
// the application's own) become one path component only through
// IsSafeFileName: no '/', no NUL, not "." or "..", no leading '.'.
#pragma once

#include "toolbox/Status.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace toolbox {

// Every path the application keeps fits in this many bytes with its NUL.
constexpr size_t kMaxPathLength = 2048;
constexpr int32_t kRootNodeID = 2;

// A plain record: zero-filled memory is an empty specification.
struct FSSpec {
    int16_t vRefNum;         // always 0: one file system
    int32_t parID;           // node id of the folder that holds the item
    unsigned char name[256]; // length-prefixed
};

struct FSRef {
    char path[kMaxPathLength];  // absolute, NUL-terminated
};

enum class Links { Follow, DontFollow };

struct CatalogInfo {
    std::string name;
    int32_t nodeID = 0;
    int32_t parentID = 0;
    bool isFolder = false;
    bool isSymbolicLink = false;  // only with Links::DontFollow
    bool isInvisible = false;     // its name starts with '.'
    uint64_t dataLength = 0;      // bytes of a file
    uint32_t itemCount = 0;       // items in a folder
    int64_t modificationTime = 0; // seconds since 1970, UTC
};

// True when the open stream is a regular file (not a FIFO, a device or a
// folder): a reader of one never waits for bytes that do not come.
bool IsRegularFileStream(FILE* file);

// One safe path component (see above).
bool IsSafeFileName(std::string_view name);

// folder + "/" + name. bdNamErr for an unsafe name, paramErr when the
// result would not fit kMaxPathLength.
OSStatus MakePathInFolder(const std::string& folder, std::string_view name, std::string* path);
// Copies `path` with its NUL into a buffer; paramErr (and an empty buffer)
// when it does not fit.
OSStatus CopyPathToBuffer(const std::string& path, char* buffer, size_t capacity);

// Node ids.
int32_t NodeIDForPath(const std::string& path);
// dirNFErr for an id never handed out.
OSStatus PathForNodeID(int32_t nodeID, std::string* path);

// fnfErr when the item does not exist.
OSStatus GetCatalogInfo(const std::string& path, Links links, CatalogInfo* info);
bool ItemExists(const std::string& path);  // without following a last link
bool FolderExists(const std::string& path); // following links

// dupFNErr when the item exists already.
OSStatus CreateFolder(const std::string& path);
OSStatus CreateFile(const std::string& path);
// Creates every folder of the path that is missing.
OSStatus CreateFolders(const std::string& path);
// A file, a link, or an empty folder; fBsyErr for a folder that still
// holds items.
OSStatus DeleteItem(const std::string& path);
// Deletes everything inside the folder, depth first, and keeps the folder.
// Links are deleted as links: nothing outside the folder is ever touched.
// Busy items are skipped; the walk ends at any other failure, whose status
// it returns.
OSStatus DeleteFolderContents(const std::string& folder);
// Moves the item into another folder under its own name; dupFNErr when
// the folder holds one of that name.
OSStatus MoveItem(const std::string& path, const std::string& toFolder);
OSStatus RenameItem(const std::string& path, const std::string& newName);
// Copies a file, link or folder with everything in it into `toFolder`
// under its own name, links copied as links. With replace, an item of the
// same name is replaced once the copy is complete; otherwise dupFNErr.
// A failed copy leaves nothing behind.
enum class Replace { No, Yes };
OSStatus CopyTree(const std::string& path, const std::string& toFolder, Replace replace);

// The items of a folder, sorted by name (byte order), invisible ones
// included; links are not followed.
OSStatus ListFolder(const std::string& folder, std::vector<CatalogInfo>* items);

// $XDG_DATA_HOME (when absolute) or ~/.local/share; created when missing.
OSStatus GetUserDataFolder(std::string* path);
// The folder that holds the running program.
OSStatus GetExecutableFolder(std::string* path);

// File specifications. An empty name names the folder `dirID` itself.
// The specification is filled even when the item does not exist (fnfErr).
OSStatus FSMakeFSSpec(int16_t vRefNum, int32_t dirID, std::string_view name, FSSpec* spec);
OSStatus FSPathMakeSpec(const std::string& path, FSSpec* spec);
OSStatus FSpGetPath(const FSSpec& spec, std::string* path);
std::string FSpGetName(const FSSpec& spec);
// fnfErr when the item does not exist.
OSStatus FSPathMakeRef(const std::string& path, FSRef* ref);
OSStatus FSpMakeFSRef(const FSSpec& spec, FSRef* ref);

// Maps errno to a status code.
OSStatus StatusFromErrno(int error);

// fopen for the application's own data files: the last component is never
// followed when it is a link (ELOOP), and only a regular file opens (a FIFO,
// device or folder gives NULL with errno EINVAL or EISDIR; opening never
// blocks on a FIFO). mode is one of "r", "rb", "r+", "w", "wb", "a", "w+x"
// and "wx"; "x" never opens an existing file. errno tells why on NULL.
FILE* OpenRegularFile(const std::string& path, const char* mode);
// Points an open file at the regular file now at path (opened for reading,
// never through a link): the FILE stays the same for whoever holds it, its
// buffer is dropped and it is rewound. For readers of a file that was
// replaced by a rename. The file is unchanged when path cannot be opened.
OSStatus ReopenFileForReading(FILE* file, const std::string& path);

}  // namespace toolbox
