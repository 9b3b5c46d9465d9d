// Property-list values, the XML reader and writer, and the atomic file write.
#include "toolbox/PropertyList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>

using namespace toolbox;
namespace fs = std::filesystem;

namespace {

// A failed read is recorded as a test failure but does not stop the test; the caller then gets the
// default value, an empty string.
PlistValue RoundTrip(const PlistValue& v)
{
    PlistValue back;
    std::string error;
    EXPECT_EQ(ReadPropertyList(WritePropertyList(v), back, &error), noErr) << error;
    return back;
}

// Hands over exactly the bytes of the string by pointer and size, so an empty string is passed as
// a size of zero.
OSStatus Parse(const std::string& xml, PlistValue& out, std::string* error = nullptr)
{
    return ReadPropertyList(xml.data(), xml.size(), out, error);
}

std::string Wrap(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>";
}

// Removes what an earlier run left, so tests that count the directory entries start from none.
// HOME must be set.
fs::path TempFolder(const std::string& name)
{
    const fs::path dir = fs::path(std::getenv("HOME")) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::string FileText(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(PlistValue, TypedReadsAndFallbacks)
{
    EXPECT_EQ(PlistValue().type(), PlistValue::Type::String);
    EXPECT_EQ(PlistValue(7).type(), PlistValue::Type::Integer);
    EXPECT_EQ(PlistValue(uint16_t(7)).type(), PlistValue::Type::Integer);
    EXPECT_EQ(PlistValue(true).type(), PlistValue::Type::Boolean);
    // A string literal converts to bool more readily than to std::string under the overload rules,
    // so this guards against text being stored as a Boolean.
    EXPECT_EQ(PlistValue("x").type(), PlistValue::Type::String);
    EXPECT_EQ(PlistValue(2.5).type(), PlistValue::Type::Real);

    // Numbers are one kind: integer and real convert into each other.
    EXPECT_EQ(PlistValue(2.9).integerOr(-1), 2);
    EXPECT_DOUBLE_EQ(PlistValue(3).realOr(-1), 3.0);
    EXPECT_EQ(PlistValue(std::numeric_limits<double>::quiet_NaN()).integerOr(-1), -1);
    EXPECT_EQ(PlistValue(1e300).integerOr(0), std::numeric_limits<int64_t>::max());
    // Other types give the fallback, never a guess.
    EXPECT_EQ(PlistValue("12").integerOr(-1), -1);
    EXPECT_EQ(PlistValue(1).stringOr("none"), "none");
    // An integer 0 is not taken as false. The fallback is true here so that such a conversion
    // would show.
    EXPECT_TRUE(PlistValue(0).booleanOr(true));
    EXPECT_EQ(PlistValue(5).asString(), nullptr);

    PlistValue dict(PlistValue::Dictionary{{"a", 1}});
    ASSERT_NE(dict.find("a"), nullptr);
    EXPECT_EQ(dict.find("a")->integerOr(), 1);
    EXPECT_EQ(dict.find("b"), nullptr);
    EXPECT_EQ(PlistValue(3).find("a"), nullptr);
}

TEST(PropertyList, EveryTypeRoundTrips)
{
    // Five bytes are not a multiple of three, so the base64 text needs padding: eight characters,
    // the last of them an equals sign. The zero byte and those above 0x7F catch any handling of
    // the data as text.
    const PlistValue::Data bytes{0x00, 0xFF, 0x10, 0x80, 0x7F};
    // Several entries sit at an edge. An XML parser turns a bare carriage return into a line feed,
    // so it has to be written escaped to survive. The smallest int64_t has no positive
    // counterpart, so reading the digits first and negating afterwards would overflow. 0.1 needs
    // enough digits to come back as the same double, and 5e-324 is the smallest double above zero.
    const PlistValue v(PlistValue::Dictionary{
        {"String", "IBM & <Co> \"quoted\" \xC3\xA9t\xC3\xA9"},
        {"Empty", ""},
        {"Tab and lines", "a\tb\nc\r\nd\re"},
        {"Int", int64_t(-42)},
        {"Big", std::numeric_limits<int64_t>::max()},
        {"Small", std::numeric_limits<int64_t>::min()},
        {"Real", 0.1},
        {"Tiny", 5e-324},
        {"Yes", true},
        {"No", false},
        {"Data", bytes},
        {"NoData", PlistValue::Data{}},
        {"Date", PlistDate{1700000000}},
        {"Array", PlistValue::Array{1, "two", PlistValue::Array{}, PlistValue::Dictionary{}}},
        {"Nested", PlistValue::Dictionary{{"k", PlistValue::Array{PlistValue::Dictionary{{"deep", 3.25}}}}}},
    });
    EXPECT_EQ(RoundTrip(v), v);
}

TEST(PropertyList, NonFiniteRealsRoundTrip)
{
    const PlistValue back = RoundTrip(PlistValue::Array{std::numeric_limits<double>::infinity(),
                                                        -std::numeric_limits<double>::infinity(),
                                                        std::numeric_limits<double>::quiet_NaN()});
    const auto& a = *back.asArray();
    EXPECT_EQ(a[0].realOr(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(a[1].realOr(), -std::numeric_limits<double>::infinity());
    // NaN is not equal to itself, so this element needs its own test and the array cannot be
    // compared as a whole.
    EXPECT_TRUE(std::isnan(a[2].realOr()));
}

TEST(PropertyList, WritesTheStandardForm)
{
    const std::vector<unsigned char> out =
        WritePropertyList(PlistValue::Dictionary{{"b", true}, {"a", 1}, {"d", PlistValue::Data{'h', 'i'}}});
    const std::string xml(out.begin(), out.end());
    // A reverse search limited to position 0 succeeds just when the text begins with the
    // declaration, so nothing may come before it.
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << xml;
    EXPECT_NE(xml.find("<plist version=\"1.0\">"), std::string::npos);
    // Keys are written sorted.
    EXPECT_LT(xml.find("<key>a</key>"), xml.find("<key>b</key>"));
    EXPECT_NE(xml.find("<integer>1</integer>"), std::string::npos);
    EXPECT_NE(xml.find("<true/>"), std::string::npos);
    // The two bytes 0x68 and 0x69 fill three base64 characters, and one equals sign completes the
    // group of four.
    EXPECT_NE(xml.find("<data>aGk=</data>"), std::string::npos);
    // Dates count seconds from the start of 1970 in UTC. 86400 seconds is one day, giving 2
    // January, and the extra 0.75 is dropped because the text has whole seconds.
    const std::vector<unsigned char> dateOut = WritePropertyList(PlistDate{86400.75});
    const std::string date(dateOut.begin(), dateOut.end());
    EXPECT_NE(date.find("<date>1970-01-02T00:00:00Z</date>"), std::string::npos) << date;
}

TEST(PropertyList, ControlCharactersCannotBreakTheFile)
{
    // XML cannot carry these; the file must still read back.
    const PlistValue back = RoundTrip(PlistValue::Dictionary{{"k\x01", std::string("a\x02\x00z", 4)}});
    const auto& d = *back.asDictionary();
    ASSERT_EQ(d.size(), 1u);
    // Each control character becomes U+FFFD, three bytes in UTF-8. The change is one way: the key
    // written as k and 0x01 must be looked up by its replaced form after reading. The two in the
    // value give two replacements.
    EXPECT_EQ(d.begin()->first, "k\xEF\xBF\xBD");
    EXPECT_EQ(d.begin()->second.stringOr(), "a\xEF\xBF\xBD\xEF\xBF\xBDz");
}

TEST(PropertyList, ReadsWhatOthersWrite)
{
    // Forms the writer need not produce but the reader accepts: blanks and a plus sign around a
    // number, base64 broken over indented lines, character references and comments. For a repeated
    // key the last value wins, so a is 2. The date is 978307200 seconds after the start of 1970.
    struct Case {
        std::string body;
        PlistValue expected;
    } cases[] = {
        {"<integer> +12 </integer>", 12},
        {"<integer>-0</integer>", 0},
        {"<real>1e3</real>", 1000.0},
        {"<real>-2.5</real>", -2.5},
        {"<real>+infinity</real>", std::numeric_limits<double>::infinity()},
        {"<data>\n\taGVs\n\tbG8=\n</data>", PlistValue::Data{'h', 'e', 'l', 'l', 'o'}},
        {"<date>2001-01-01T00:00:00Z</date>", PlistDate{978307200}},
        {"<string></string>", ""},
        {"<string/>", ""},
        {"<string>&lt;&amp;&#65;</string>", "<&A"},
        {"<dict><key>a</key><integer>1</integer><key>a</key><integer>2</integer></dict>",
         PlistValue::Dictionary{{"a", 2}}},
        {"<array><!-- note --><true/><false/></array>", PlistValue::Array{true, false}},
    };
    for (const Case& c : cases) {
        PlistValue v;
        std::string error;
        EXPECT_EQ(Parse(Wrap(c.body), v, &error), noErr) << c.body << ": " << error;
        EXPECT_EQ(v, c.expected) << c.body;
    }
    // A bare value without <plist> around it is read as well.
    PlistValue bare;
    EXPECT_EQ(Parse("<array><integer>1</integer></array>", bare), noErr);
    EXPECT_EQ(bare, PlistValue(PlistValue::Array{1}));
}

TEST(PropertyList, MalformedInputIsAnErrorAndLeavesTheValue)
{
    // Number text must fit its type exactly: 1.5 is no integer, and twenty nines exceed the
    // int64_t range and are refused, whereas integerOr clamps a real that is too large. The
    // structural cases cover an absent value, a second one, and anything after the closing plist
    // tag.
    const std::string cases[] = {
        "",
        "not xml at all",
        "<?xml version=\"1.0\"?>",
        Wrap(""),
        Wrap("<integer>12"),                                     // truncated
        Wrap("<dict><key>a</key><integer>1</integer>"),          // unclosed
        "<plist><string>a</string>",                             // unclosed root
        Wrap("<integer>1.5</integer>"),
        Wrap("<integer>99999999999999999999</integer>"),
        Wrap("<integer></integer>"),
        Wrap("<real>abc</real>"),
        Wrap("<true>x</true>"),
        Wrap("<data>!!!!</data>"),
        Wrap("<date>yesterday</date>"),
        Wrap("<date>2001-01-01T00:00:00</date>"),                // no zone
        Wrap("<string><b>x</b></string>"),
        Wrap("<dict><integer>1</integer></dict>"),               // value without key
        Wrap("<dict><key>a</key></dict>"),                       // key without value
        Wrap("<frobnicate/>"),
        Wrap("<string>a</string><string>b</string>"),            // two roots
        Wrap("<array><integer>1</integer></dict>"),              // mismatched end
        Wrap("<string>a</string>") + "<extra/>",
    };
    for (const std::string& xml : cases) {
        // Starts with a recognisable value, so a reader that filled the output before finding the
        // error would be caught below.
        PlistValue v("untouched");
        std::string error;
        EXPECT_EQ(Parse(xml, v, &error), plistCorruptErr) << xml;
        EXPECT_FALSE(error.empty()) << xml;
        EXPECT_EQ(v, PlistValue("untouched")) << xml;
    }
}

TEST(PropertyList, HostileNestingIsRefusedNotACrash)
{
    // A reader that recursed once per level without a limit could run out of stack here. The
    // arrays are also left unclosed, so the same error would be due at the end of the text; what
    // counts is that the call returns at all.
    std::string xml;
    for (int i = 0; i < 100000; ++i)
        xml += "<array>";
    PlistValue v;
    EXPECT_EQ(Parse(Wrap(xml), v), plistCorruptErr);

    // Entity expansion is bounded by the reader.
    const std::string bomb =
        "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">"
        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
        "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
        "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">]>"
        "<plist><string>&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;</string></plist>";
    // Each entity from b to e repeats the one before it, so a short text would grow geometrically
    // if expanded in full. The refusal arrives as the same error as other bad input.
    EXPECT_EQ(Parse(bomb, v), plistCorruptErr);
}

TEST(PropertyListFile, WritesAtomicallyAndReadsBack)
{
    const fs::path dir = TempFolder("plist-files");
    const std::string path = (dir / "a.plist").string();
    const PlistValue v(PlistValue::Dictionary{{"Count", 3}});
    EXPECT_EQ(WritePropertyListFile(path, v), noErr);
    PlistValue back;
    EXPECT_EQ(ReadPropertyListFile(path, back), noErr);
    EXPECT_EQ(back, v);
    // Only the file itself is left: no temporary beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

    EXPECT_EQ(ReadPropertyListFile((dir / "missing.plist").string(), back), fnfErr);
    EXPECT_EQ(ReadPropertyListFile(dir.string(), back), paramErr);
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the read below.
    std::ofstream(dir / "bad.plist") << "<plist><dict><key>x</key>";
    std::string error;
    EXPECT_EQ(ReadPropertyListFile((dir / "bad.plist").string(), back, &error), plistCorruptErr);
    EXPECT_FALSE(error.empty());
    // The value has now passed through three failed reads, for a missing file, a folder and bad
    // contents, and still holds what the good read gave.
    EXPECT_EQ(back, v);
}

TEST(PropertyListFile, AFailedWriteKeepsTheOldFileWhole)
{
    const fs::path dir = TempFolder("plist-faults");
    const std::string path = (dir / "keep.plist").string();
    ASSERT_EQ(WritePropertyListFile(path, PlistValue::Dictionary{{"Old", 1}}), noErr);
    const std::string before = FileText(path);

    SetAtomicWriteFaultForTesting(true);
    // The result is kept and checked later, so that the fault, which is global, is off again
    // before anything else runs.
    const OSStatus err = WritePropertyListFile(path, PlistValue::Dictionary{{"New", 2}});
    SetAtomicWriteFaultForTesting(false);
    EXPECT_NE(err, noErr);
    EXPECT_EQ(FileText(path), before);
    // The count shows that the failed write also removed whatever temporary file it had made.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

    // A folder that is not there, or a file standing where the folder should be.
    EXPECT_EQ(WritePropertyListFile((dir / "none" / "x.plist").string(), 1), dirNFErr);
    EXPECT_EQ(WritePropertyListFile((dir / "keep.plist" / "x.plist").string(), 1), dirNFErr);
    // An existing folder or an empty path cannot name a file to write, which is paramErr, unlike
    // the missing parent folder above.
    EXPECT_EQ(WritePropertyListFile(dir.string(), 1), paramErr);
    EXPECT_EQ(WritePropertyListFile("", 1), paramErr);
    EXPECT_EQ(FileText(path), before);
}
