// Files, folders and file dialogs on the toolbox's files and dialogs.
#include "foundation/Files.h"

#include "toolbox/Dialogs.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {

// Added to a time counted from 1970 to move it to the 1904 clock: 66 years with 17 leap days are
// 24107 days of 86400 seconds.
constexpr UInt32 kSecondsFrom1904To1970 = 2082844800u;
// File specifications held names of at most 31 characters; saved names
// keep to that.
constexpr size_t kMaxSavedNameLength = 31;

// Byte 0 holds the length and the characters follow without a NUL, so the length has to be passed
// on. A null text counts as empty.
std::string FromPascal(ConstStr255Param text)
{
    return text ? std::string(reinterpret_cast<const char*>(text + 1), text[0]) : std::string();
}

std::string UpperExtension(const std::string& name)
{
    // The last period counts: "a.tar.gz" gives "GZ", and a name with only a leading period is all
    // extension, so ".profile" gives "PROFILE".
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return {};
    std::string ext = name.substr(dot + 1);
    for (char& c : ext)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return ext;
}

// The first `count` characters of UTF-8 text (never half a character).
std::string Utf8Prefix(const std::string& text, size_t count)
{
    size_t i = 0;
    // Each pass takes one lead byte and then its continuation bytes (10xxxxxx), so `count` is in
    // characters. A count of 1 on a text starting with the bytes C3 A9 returns both.
    for (size_t n = 0; i < text.size() && n < count; ++n) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            ++i;
    }
    return text.substr(0, i);
}

size_t Utf8Length(const std::string& text)
{
    size_t n = 0;
    // Continuation bytes add nothing, so a character of several bytes counts once.
    for (unsigned char c : text)
        n += (c & 0xC0) != 0x80;
    return n;
}

std::string SavedName(const std::string& chosen, const std::string& extension)
{
    // Without a period find returns npos and the whole name becomes the base. "a.b.txt" saved as
    // "folio" becomes "a.folio".
    const std::string base = chosen.substr(0, chosen.find('.'));
    const size_t extLength = Utf8Length(extension);
    if (Utf8Length(base) + 1 + extLength <= kMaxSavedNameLength)
        return base + "." + extension;
    // With "folio" the base gets 31 - 1 - 5 = 25 characters. The test comes first because the
    // subtraction is unsigned and would wrap for an extension of 31 or more; with no room left the
    // name is just the period and the extension.
    const size_t room = extLength + 1 < kMaxSavedNameLength ? kMaxSavedNameLength - 1 - extLength : 0;
    return Utf8Prefix(base, room) + "." + extension;
}

bool EqualIgnoringCase(const std::string& a, const std::string& b)
{
    // Equal sizes are settled first, so the loop can index both texts by one counter. Letters are
    // compared byte by byte.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

void GetFileExtension(ConstStr255Param name, char* extension)
{
    if (!extension)
        return;
    const std::string ext = UpperExtension(FromPascal(name));
    std::memcpy(extension, ext.c_str(), ext.size() + 1);  // at most 254 characters and the NUL
}

OSErr FSpGetCatInfo(const FSSpec* spec, CInfoPBRec* pb)
{
    if (!spec || !pb)
        return paramErr;
    // Cleared before the lookups, so after a failed lookup the record holds the inputs and zeros
    // in the output fields.
    std::memset(pb, 0, sizeof *pb);
    pb->ioVRefNum = spec->vRefNum;
    pb->ioDirID = spec->parID;
    // Copies the length byte together with the characters.
    std::memcpy(pb->ioName, spec->name, size_t(spec->name[0]) + 1);
    std::string path;
    if (OSStatus err = toolbox::FSpGetPath(*spec, &path))
        return OSErr(err);
    toolbox::CatalogInfo info;
    if (OSStatus err = toolbox::GetCatalogInfo(path, toolbox::Links::DontFollow, &info))
        return OSErr(err);
    // From here ioDirID no longer holds the parent passed in but the item's own node id; the
    // parent moves to ioFlParID.
    pb->ioDirID = info.nodeID;
    pb->ioFlParID = info.parentID;
    pb->ioFlAttrib = info.isFolder ? kioFlAttribDirMask : 0;
    pb->ioFlFndrFlags = info.isInvisible ? kIsInvisible : 0;
    pb->ioFlLgLen = SInt64(info.dataLength);
    // The 32-bit result can hold times up to February 2040.
    pb->ioFlMdDat = UInt32(info.modificationTime + kSecondsFrom1904To1970);
    pb->ioDrNmFls = info.itemCount;
    return noErr;
}

OSErr FSpGetFileID(const FSSpec* spec, long* nodeID, Boolean* isDirectory)
{
    CInfoPBRec pb;
    // Both outputs are written only after this lookup succeeded, so a failure leaves the caller's
    // variables as they were.
    const OSErr err = FSpGetCatInfo(spec, &pb);
    if (err)
        return err;
    if (nodeID)
        *nodeID = pb.ioDirID;
    if (isDirectory)
        *isDirectory = (pb.ioFlAttrib & kioFlAttribDirMask) != 0;
    return noErr;
}

OSErr DeleteFolder(short /*vRefNum*/, long dirID)
{
    std::string folder;
    // The node id alone finds the folder; the volume number plays no part.
    if (OSStatus err = toolbox::PathForNodeID(int32_t(dirID), &folder))
        return OSErr(err);
    return OSErr(toolbox::DeleteFolderContents(folder));
}

long FSpGetNumberFilesInDirectory(const FSSpec* folder)
{
    std::string path;
    std::vector<toolbox::CatalogInfo> items;
    // The order matters: the path must be filled in before ListFolder reads it. A null folder and
    // either failure give 0, so callers can't tell an unreadable folder from an empty one.
    if (!folder || toolbox::FSpGetPath(*folder, &path) || toolbox::ListFolder(path, &items))
        return 0;
    long count = 0;
    for (const toolbox::CatalogInfo& item : items)
        count += !item.isInvisible;
    return count;
}

std::string SaveDialogFilter(const char* extension)
{
    // The extension appears in the filter as it was passed: "TXT" gives "Text (*.TXT)", and one
    // not in the table names itself, as in "csv (*.csv)". No extension gives an empty filter.
    const std::string ext = extension ? extension : "";
    if (ext.empty())
        return {};
    // The document types this application writes, named for the dialog.
    static const struct {
        const char* extension;
        const char* name;
    } kTypes[] = {{"folio", "Portfolio"}, {"txt", "Text"}, {"vtl", "Graph"}, {"pdf", "PDF"}};
    for (const auto& type : kTypes)
        if (EqualIgnoringCase(ext, type.extension))
            return std::string(type.name) + " (*." + ext + ")";
    return ext + " (*." + ext + ")";
}

OSErr SaveFileDialog(const char* defaultName, const char* extension, OSType /*fileType*/, OSType /*creator*/,
                     FSSpec* file, Boolean* replacing, ConstStr255Param cancelLabel)
{
    if (!file || !replacing)
        return paramErr;
    toolbox::SaveDialogOptions options;
    options.defaultName = defaultName ? defaultName : "";
    options.cancelLabel = FromPascal(cancelLabel);
    options.filter = SaveDialogFilter(extension);
    const toolbox::SaveDialogReply reply = toolbox::RunSaveDialog(options);
    // On a cancel only *replacing is written; *file keeps its old content.
    if (reply.cancelled) {
        *replacing = false;
        return userCanceledErr;
    }
    const std::string wanted = extension ? extension : "";
    std::string name = reply.name;
    bool exists = reply.replacing;
    // Without a wanted extension the name is taken as chosen, together with the dialog's own
    // answer about replacing.
    if (!wanted.empty() && !EqualIgnoringCase(UpperExtension(name), wanted)) {
        name = SavedName(name, wanted);
        // The dialog's answer was about the name before the change, so the new name has to be
        // looked up itself.
        exists = toolbox::ItemExists(reply.folder + "/" + name);
    }
    // Too long a path fails here, before anything is written.
    const OSStatus err = toolbox::FSPathMakeSpec(reply.folder + "/" + name, file);
    // fnfErr is the normal result for a file that does not exist yet, and the call still succeeds.
    if (err != noErr && err != fnfErr)
        return OSErr(err);
    *replacing = exists;
    return noErr;
}

NavAskSaveChangesAction OpenAskSaveChanges(ConstStr255Param documentName, Boolean quitting)
{
    // The toolbox's answer is passed on by a plain cast, so its numbers must agree with the
    // kNavAskSaveChanges values.
    return NavAskSaveChangesAction(toolbox::AskSaveChanges(FromPascal(documentName), quitting != 0));
}

OSErr ChooseFilesToOpen(const OpenFileFilterProc& filter, std::vector<FSRef>* files)
{
    if (!files)
        return paramErr;
    // Emptied before the dialog runs, so an error or a cancel leaves no files of an earlier call
    // in the list.
    files->clear();
    toolbox::OpenDialogOptions options;
    options.allowMultiple = true;
    // An empty filter must not be wrapped: the wrapper would call it. The wrapper also holds back
    // items for which no FSRef can be made.
    if (filter)
        options.filter = [filter](const std::string& path, bool isFolder) {
            FSRef ref;
            return toolbox::FSPathMakeRef(path, &ref) == noErr && filter(ref, isFolder);
        };
    std::vector<std::string> paths;
    if (OSStatus err = toolbox::RunOpenDialog(options, &paths))
        return OSErr(err);
    for (const std::string& path : paths) {
        FSRef ref;
        if (toolbox::FSPathMakeRef(path, &ref) == noErr)
            files->push_back(ref);
    }
    // Paths that give no FSRef were dropped above. When none is left the result is the same as for
    // a cancel, so success means at least one file.
    return files->empty() ? OSErr(userCanceledErr) : OSErr(noErr);
}
