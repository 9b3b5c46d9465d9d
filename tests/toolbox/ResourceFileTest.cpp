// The resource container: its byte format, damaged files, atomic writes and
// the stored-path aliases.
#include "toolbox/ResourceFile.h"

#include "toolbox/PropertyList.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace toolbox;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<unsigned char>;

// Added out of order on purpose, so the encoding test can show the sorting. It also covers a
// negative id and a resource with no data.
ResourceFile Sample()
{
    ResourceFile file('pref', 'Lksp');
    file.add('pref', 6969, Bytes{1, 2, 3});
    file.add('alis', 1, Bytes{'/', 'a'});
    file.add('alis', -2, Bytes{});
    return file;
}

fs::path TempFolder(const std::string& name)
{
    const fs::path dir = fs::path(std::getenv("HOME")) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

Bytes FileBytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void PutFile(const fs::path& p, const Bytes& b)
{
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

}  // namespace

TEST(ResourceFile, EncodesTheDocumentedLayout)
{
    // Numbers are stored with the high byte first. The id 6969 is 0x1B39, and -2 is 0xFFFE in 16
    // bits. Ids sort as signed numbers, so -2 comes before 1. Each entry has a 4-byte type, a
    // 2-byte id and a 4-byte size, followed by its data.
    const Bytes expected{
        'V', 'R', 's', 'F', 0, 1, 0, 0,       // magic, version 1, flags
        'p', 'r', 'e', 'f', 'L', 'k', 's', 'p',  // file type, creator
        0, 0, 0, 3,                            // three resources, sorted by type then id
        'a', 'l', 'i', 's', 0xFF, 0xFE, 0, 0, 0, 0,
        'a', 'l', 'i', 's', 0, 1, 0, 0, 0, 2, '/', 'a',
        'p', 'r', 'e', 'f', 0x1B, 0x39, 0, 0, 0, 3, 1, 2, 3,
    };
    EXPECT_EQ(Sample().encode(), expected);

    ResourceFile back;
    ASSERT_EQ(ResourceFile::Decode(expected.data(), expected.size(), back), noErr);
    EXPECT_EQ(back, Sample());
    EXPECT_EQ(back.fileType(), FourCC('pref'));
    EXPECT_EQ(back.creator(), FourCC('Lksp'));
}

TEST(ResourceFile, AddReplacesAndRemoveSaysWhatItDid)
{
    ResourceFile file = Sample();
    ASSERT_NE(file.get('pref', 6969), nullptr);
    EXPECT_EQ(*file.get('pref', 6969), (Bytes{1, 2, 3}));
    EXPECT_EQ(file.get('pref', 6970), nullptr);
    // Types are compared byte for byte, so upper and lower case differ.
    EXPECT_EQ(file.get('PREF', 6969), nullptr);

    file.add('pref', 6969, Bytes{9});
    EXPECT_EQ(*file.get('pref', 6969), Bytes{9});
    // Still three: adding under an existing type and id replaces the data instead of making a
    // second entry.
    EXPECT_EQ(file.count(), 3u);

    EXPECT_TRUE(file.remove('alis', 1));
    EXPECT_FALSE(file.remove('alis', 1));
    const std::vector<ResourceFile::Key> keys = file.keys();
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0], (ResourceFile::Key{'alis', -2}));
    EXPECT_EQ(keys[1], (ResourceFile::Key{'pref', 6969}));

    // The empty container round-trips too.
    const Bytes empty = ResourceFile().encode();
    // The header alone: 4 bytes of magic, 2 of version, 2 of flags, 4 each for file type and
    // creator, and 4 for the count.
    EXPECT_EQ(empty.size(), 20u);
    ResourceFile back = Sample();
    EXPECT_EQ(ResourceFile::Decode(empty.data(), empty.size(), back), noErr);
    EXPECT_EQ(back.count(), 0u);
}

TEST(ResourceFile, EveryTruncationIsCorrupt)
{
    const Bytes good = Sample().encode();
    for (size_t n = 0; n < good.size(); ++n) {
        ResourceFile out = Sample();
        // The extra resource makes the output differ from the data being decoded, so a partly or
        // fully replaced result would show in the comparison below.
        out.add('test', 1, Bytes{7});
        const ResourceFile before = out;
        EXPECT_EQ(ResourceFile::Decode(good.data(), n, out), mapReadErr) << n << " bytes";
        EXPECT_EQ(out, before) << n << " bytes";
    }
}

TEST(ResourceFile, DamagedHeadersAndEntriesAreCorrupt)
{
    const Bytes good = Sample().encode();
    // The offsets refer to the encoded sample: the count is at 16, the first entry's size at 26
    // and the second entry's id at 34. A size of 9 makes the first entry take bytes 30 to 38, so
    // the next header is read from 39 and its size reaches far beyond the end. With 0xFFFFFFF0,
    // adding the position 30 in 32 bits would wrap round to 14 and pass a simple bounds check.
    // Patching the id to -2 repeats the first entry's key.
    struct Case {
        const char* what;
        size_t offset;
        std::vector<unsigned char> patch;
        bool append = false;
    } cases[] = {
        {"other magic", 0, {'X'}},
        {"later version", 5, {2}},
        {"count too large", 16, {0, 0, 0, 4}},
        {"count absurd", 16, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"entry runs past the end", 26, {0, 0, 0, 9}},
        {"size absurd", 26, {0xFF, 0xFF, 0xFF, 0xF0}},
        {"repeated type and id", 34, {0xFF, 0xFE}},
        {"bytes after the last entry", 0, {0}, true},
    };
    for (const Case& c : cases) {
        Bytes bad = good;
        if (c.append)
            bad.insert(bad.end(), c.patch.begin(), c.patch.end());
        else
            std::copy(c.patch.begin(), c.patch.end(), bad.begin() + std::ptrdiff_t(c.offset));
        ResourceFile out;
        EXPECT_EQ(ResourceFile::Decode(bad.data(), bad.size(), out), mapReadErr) << c.what;
    }
}

TEST(ResourceFile, FilesRoundTripAndAFailedWriteLeavesTheOldOne)
{
    const fs::path dir = TempFolder("resource-files");
    const std::string path = (dir / "Vantrel X Prefs").string();
    ASSERT_EQ(Sample().write(path), noErr);
    ResourceFile back;
    ASSERT_EQ(ResourceFile::Read(path, back), noErr);
    EXPECT_EQ(back, Sample());

    const Bytes before = FileBytes(path);
    ResourceFile changed = Sample();
    // Larger than the old data and different from it, so even a partial overwrite would change the
    // bytes compared below.
    changed.add('pref', 6969, Bytes(512, 0xAB));
    SetAtomicWriteFaultForTesting(true);
    EXPECT_NE(changed.write(path), noErr);
    SetAtomicWriteFaultForTesting(false);
    EXPECT_EQ(FileBytes(path), before);
    // One entry means that the failed write left no temporary file beside the old one.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

    EXPECT_EQ(ResourceFile::Read((dir / "missing").string(), back), fnfErr);
    EXPECT_EQ(Sample().write((dir / "no folder" / "file").string()), dirNFErr);

    // A file cut short on disk.
    PutFile(dir / "short", Bytes(before.begin(), before.end() - 2));
    // Emptied first, because it still holds the sample from the read above. The cut file ends with
    // one of the last resource's three bytes, and none of the entries before it may be delivered.
    back = ResourceFile();
    EXPECT_EQ(ResourceFile::Read((dir / "short").string(), back), mapReadErr);
    EXPECT_EQ(back.count(), 0u);
}

TEST(ResourceFile, AliasesAreStoredAbsolutePaths)
{
    const fs::path dir = TempFolder("aliases");
    const fs::path doc = dir / "Sample Portfolio.folio";
    PutFile(doc, Bytes{1});

    const Bytes alias = NewAliasData(doc.string());
    EXPECT_EQ(std::string(alias.begin(), alias.end()), doc.string());
    std::string resolved;
    EXPECT_EQ(ResolveAliasData(alias, resolved), noErr);
    EXPECT_EQ(resolved, doc.string());

    // A relative path is made absolute against the current folder.
    const Bytes relative = NewAliasData("x/../y.folio");
    // The x and the two dots cancel out in the stored path, so it does not depend on a folder
    // named x.
    EXPECT_EQ(std::string(relative.begin(), relative.end()), (fs::current_path() / "y.folio").string());

    fs::remove(doc);
    resolved = "kept";
    // The alias is well formed but its target is gone, which is fnfErr, and the output string is
    // left alone.
    EXPECT_EQ(ResolveAliasData(alias, resolved), fnfErr);
    EXPECT_EQ(resolved, "kept");
    // These are refused for their form, before the question of whether a file exists: no bytes, a
    // path that does not start with a slash, and a zero byte, at which the system would end the
    // path early.
    EXPECT_EQ(ResolveAliasData(Bytes{}, resolved), paramErr);
    EXPECT_EQ(ResolveAliasData(Bytes{'a', 'b'}, resolved), paramErr);
    EXPECT_EQ(ResolveAliasData(Bytes{'/', 0, 'x'}, resolved), paramErr);
}
