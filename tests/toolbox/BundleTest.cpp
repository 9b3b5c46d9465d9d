// The bundle: resources by name, string resources and the version number.
#include "toolbox/Bundle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace toolbox;
namespace fs = std::filesystem;

namespace {

// A resources folder of the test's own, through VANTREL_RESOURCES.
class ScratchBundle : public ::testing::Test {
protected:
    // Builds an empty resources tree before the variable points to it. There is no strings file
    // yet, so a test that wants string resources has to put() one.
    void SetUp() override
    {
        fRoot = fs::path(std::getenv("HOME")) / "bundle";
        fs::remove_all(fRoot);
        fs::create_directories(fRoot / "strings");
        fs::create_directories(fRoot / "interface" / "Larkspire");
        setenv("VANTREL_RESOURCES", fRoot.c_str(), 1);
    }
    // The variable belongs to the whole process, so it is removed here to keep later tests from
    // looking in the scratch folder.
    void TearDown() override { unsetenv("VANTREL_RESOURCES"); }

    void put(const std::string& name, const std::string& contents)
    {
        // The temporary stream closes at the end of the statement, so the bytes are in the file
        // before the next lookup. The name is simply appended to fRoot, which lets a test write
        // outside it with "../".
        std::ofstream(fRoot / name, std::ios::binary) << contents;
    }

    fs::path fRoot;
};

}  // namespace

TEST(Bundle, ShippedStringResources)
{
    EXPECT_EQ(CopyBundleString('STR ', 128), "Vantrel X Prefs");
    // The file names the start-up windows read; every web location is a
    // setting, with no address built in.
    for (int item : {3, 8})
        EXPECT_FALSE(CopyBundleString('STR#', 129, item).value_or("").empty()) << item;
    // The fallback "x" tells an item that is present but empty from one that is missing: a missing
    // item would compare as "x" and fail. The loop above falls back to "" so that a missing item
    // fails there too.
    for (int item : {1, 2, 4, 5, 7, 9})
        EXPECT_EQ(CopyBundleString('STR#', 129, item).value_or("x"), "") << item;
    // Items count from 1 and the list has nine, so 0 and 10 fall just outside either end.
    EXPECT_EQ(CopyBundleString('STR#', 129, 0), std::nullopt);
    EXPECT_EQ(CopyBundleString('STR#', 129, 10), std::nullopt);
    EXPECT_EQ(CopyBundleString('STR ', 999), std::nullopt);
    EXPECT_EQ(CopyBundleString('TEXT', 128), std::nullopt);
}

TEST_F(ScratchBundle, ResourcesByName)
{
    // The length 6 is given because the bytes contain a NUL, at which a plain literal would be cut
    // to four bytes.
    put("Logo2.png", std::string("\x89PNG\0\x01", 6));
    put("EcoCalendarView.txn", "text\n");

    EXPECT_EQ(BundleResourcePath("Logo2.png"), (fRoot / "Logo2.png").string());
    EXPECT_EQ(CopyBundleResourceBytes("Logo2.png"), (std::vector<unsigned char>{0x89, 'P', 'N', 'G', 0, 1}));
    EXPECT_EQ(CopyBundleResourceText("EcoCalendarView.txn"), "text\n");
    EXPECT_EQ(BundleResourcePath("interface"), (fRoot / "interface").string());  // folders too
    EXPECT_EQ(BundleInterfaceFolder("Larkspire"), (fRoot / "interface" / "Larkspire").string());

    // Missing things and names that would leave the folder name nothing.
    put("../outside.txt", "secret");
    // The outside file really exists, so an empty answer means the name was refused, not that
    // nothing was found. The last name is absolute: joining an absolute path to a folder with
    // fs::path drops the folder, so it needs refusing as well as "..".
    for (const std::string& name : std::vector<std::string>{"Missing.png", "", "../outside.txt", "interface/../../outside.txt",
                                   (fRoot.parent_path() / "outside.txt").string()}) {
        EXPECT_EQ(BundleResourcePath(name), "") << name;
        EXPECT_EQ(CopyBundleResourceBytes(name), std::nullopt) << name;
        EXPECT_EQ(CopyBundleResourceText(name), std::nullopt) << name;
    }
    EXPECT_EQ(CopyBundleResourceBytes("interface"), std::nullopt);  // a folder is not a file
    EXPECT_EQ(BundleInterfaceFolder("graph"), "");
    EXPECT_EQ(BundleInterfaceFolder("../bundle"), "");
}

TEST_F(ScratchBundle, StringResourcesFromTheStringsFile)
{
    put("strings/Strings.plist",
        "<plist version=\"1.0\"><dict>"
        "<key>STR </key><dict><key>128</key><string>Other Prefs</string><key>-5</key><string>neg</string>"
        "<key>7</key><integer>3</integer></dict>"
        "<key>STR#</key><dict><key>129</key><array><string>one</string><integer>2</integer>"
        "<string>three</string></array><key>130</key><string>not a list</string></dict>"
        "</dict></plist>");
    EXPECT_EQ(CopyBundleString('STR ', 128), "Other Prefs");
    EXPECT_EQ(CopyBundleString('STR ', 128, 5), "Other Prefs");  // index ignored
    EXPECT_EQ(CopyBundleString('STR ', -5), "neg");
    EXPECT_EQ(CopyBundleString('STR ', 7), std::nullopt);  // not a string
    EXPECT_EQ(CopyBundleString('STR#', 129, 1), "one");
    // The integer yields no string but keeps its place in the list, so "three" is still item 3 and
    // does not move up to 2.
    EXPECT_EQ(CopyBundleString('STR#', 129, 2), std::nullopt);
    EXPECT_EQ(CopyBundleString('STR#', 129, 3), "three");
    EXPECT_EQ(CopyBundleString('STR#', 129, -1), std::nullopt);
    EXPECT_EQ(CopyBundleString('STR#', 130, 1), std::nullopt);
}

TEST_F(ScratchBundle, MissingOrDamagedStringsFileHasNoStrings)
{
    EXPECT_EQ(CopyBundleString('STR ', 128), std::nullopt);
    fs::remove_all(fRoot);
    fs::create_directories(fRoot / "strings");
    // The text breaks off inside the string for 128. The part already read is not used: the lookup
    // finds nothing, just as with no file at all.
    put("strings/Strings.plist", "<plist><dict><key>STR </key><dict><key>128</key><string>cut");
    EXPECT_EQ(CopyBundleString('STR ', 128), std::nullopt);
}

TEST(BundleVersion, ClassicVersionNumbers)
{
    // The number packs two BCD digits of major version, one digit each of minor and bug, a stage
    // byte (0x20 d, 0x40 a, 0x60 b, 0x80 final) and a binary stage number. So "1.0d12" gives 01 00
    // 20 0C. Parts too large are capped: "123.45.6" becomes 99, 9, 6, and b999 becomes 0xFF. Text
    // that doesn't start with a digit gives 0.
    struct Case {
        const char* text;
        uint32_t number;
    } cases[] = {
        {"1.0.0", 0x01008000},
        {"3.2.1", 0x03218000},
        {"10.4.11", 0x10498000},  // BCD major; the bug digit is capped at 9
        {"2.1b4", 0x02106004},
        {"1.0.1a3", 0x01014003},
        {"1.0d12", 0x0100200C},
        {"7", 0x07008000},
        {"123.45.6", 0x99968000},
        {"1.2.3b999", 0x012360FF},
        {"", 0},
        {"v1.0", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VersionNumberFromString(c.text), c.number) << c.text;

    EXPECT_FALSE(BundleVersionString().empty());
    EXPECT_EQ(BundleVersionNumber(), VersionNumberFromString(BundleVersionString()));
    // The upper 16 bits hold major, minor and bug, so this fails for a version of 0.0.0 whatever
    // its stage.
    EXPECT_NE(BundleVersionNumber() >> 16, 0u);
}
