// The string, number and menu-mark utilities.
#include "foundation/Strings.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Menus.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

TEST(Strings, C2PThenP2CGivesBackTheText)
{
    // 255 is the longest text a Pascal string can hold, as its length is kept in one byte.
    for (size_t len : {0, 1, 31, 254, 255}) {
        std::string text(len, 'x');
        for (size_t i = 0; i < len; ++i)
            text[i] = char('A' + i % 26);
        char buffer[300] = {};
        std::memcpy(buffer, text.c_str(), len + 1);
        C2P(buffer);
        // Plain char may be signed, in which case a length of 255 would read as -1 without the
        // cast.
        EXPECT_EQ(uint8_t(buffer[0]), len);
        P2C(reinterpret_cast<StringPtr>(buffer));
        EXPECT_EQ(std::string(buffer), text) << len;
    }
}

TEST(Strings, CopiesIntoFixedStringsAreBounded)
{
    const std::string longText(300, 'q');
    Str255 p;
    // The filler makes an unwritten length byte show as 0x55, or 85, instead of the expected 255.
    std::memset(p, 0x55, sizeof p);
    CopyCStringToPString(longText.c_str(), p);
    EXPECT_EQ(p[0], 255);
    char c[400];
    std::memcpy(c, longText.c_str(), longText.size() + 1);
    C2P(c);
    EXPECT_EQ(uint8_t(c[0]), 255);

    char line[8];
    GetLine("ABCDEFGHIJK\rnext", line, sizeof line);
    // Seven characters and the terminator fill the eight bytes, so the copy stops before it
    // reaches the line end.
    EXPECT_STREQ(line, "ABCDEFG");
    GetLine("AB\nCD", line, sizeof line);
    EXPECT_STREQ(line, "AB");

    char symbol[5];
    SymbolFromList("VERYLONGSYMBOL,IBM", symbol, sizeof symbol);
    EXPECT_STREQ(symbol, "VERY");
}

TEST(Strings, SymbolFromListWalksTheList)
{
    const char* list = "  AAPL, IBM";
    char symbol[32];
    // The returned pointer is just past the comma, with the space still in front of IBM; the next
    // call skips it.
    const char* rest = SymbolFromList(list, symbol);
    EXPECT_STREQ(symbol, "AAPL");
    EXPECT_STREQ(rest, " IBM");
    rest = SymbolFromList(rest, symbol);
    EXPECT_STREQ(symbol, "IBM");
    EXPECT_EQ(*rest, '\0');
    // The result points into the caller's own list, not a copy, and ends on its terminator, so a
    // loop can stop when *rest is zero.
    EXPECT_EQ(rest, list + std::strlen(list));
}

TEST(Strings, Scanning)
{
    const char* noDigits = "abc def";
    // With no digit to find, the scan stops on the terminator, seven characters in.
    EXPECT_EQ(EatNonNumbers(noDigits), noDigits + 7);
    EXPECT_STREQ(EatNonNumbers("x=12"), "12");
    EXPECT_STREQ(EatWhite(" \t\r\nz"), "z");
    // An array rather than a literal, because the text is changed in place.
    char s[] = "aBc-9z";
    EXPECT_STREQ(UpperCaseString(s), "ABC-9Z");
    EXPECT_EQ(UpperCaseString(nullptr), nullptr);
}

TEST(Strings, MacfgetsSplitsOnCrAndLf)
{
    FILE* f = tmpfile();
    ASSERT_NE(f, nullptr);
    // CR and LF each end a line, so the pair after "two" yields an extra empty line. The last line
    // is returned although nothing ends it.
    std::fputs("one\rtwo\r\nthree", f);
    std::rewind(f);
    char buffer[64];
    std::vector<std::string> lines;
    while (Macfgets(buffer, sizeof buffer, f))
        lines.push_back(buffer);
    std::fclose(f);
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "", "three"}));
}

TEST(Numbers, ModularIndexArithmetic)
{
    // Results lie in 0 to m - 1 even for negative sums: 3 - 600 = -597, and adding 3 * 256 gives
    // 171. The 32767 and -32768 rows need arithmetic wider than short: 65534 mod 10 is 4. A zero
    // or negative modulus gives 0.
    struct Case {
        short a, b, m, add, minus;
    } cases[] = {
        {255, 1, 256, 0, 254},  {0, 1, 256, 1, 255},      {3, 600, 256, 91, 171},
        {-5, 3, 7, 5, 6},       {0, -32768, 256, 0, 0},   {32767, 32767, 10, 4, 0},
        {5, 5, 0, 0, 0},        {1, 2, -4, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AddWithMod(c.a, c.b, c.m), c.add) << c.a << "+" << c.b << " mod " << c.m;
        EXPECT_EQ(MinusWithMod(c.a, c.b, c.m), c.minus) << c.a << "-" << c.b << " mod " << c.m;
    }
}

TEST(Numbers, MinMaxPinAndResize)
{
    EXPECT_EQ(MIN(-3, 2), -3);
    EXPECT_EQ(MAX(-3, 2), 2);
    EXPECT_EQ(PIN(5, 0, 5), 5);
    EXPECT_EQ(PIN(-1, 0, 5), 0);
    // The fraction survives, so the value is not converted to the integer type of the limits.
    EXPECT_EQ(PIN(2.5f, 0, 5), 2.5f);
    UInt32 a = 1, b = 2;
    Swap32(&a, &b);
    EXPECT_EQ(a, 2u);

    void* block = std::calloc(4, 1);
    std::memcpy(block, "abcd", 4);
    // The block may move, so its pointer is passed by address. Growing from 4 to 8 keeps the old
    // bytes and zeroes the new ones.
    ASSERT_EQ(MySetPtrSize(&block, 4, 8), noErr);
    EXPECT_EQ(std::memcmp(block, "abcd\0\0\0\0", 8), 0);
    ASSERT_EQ(MySetPtrSize(&block, 8, 2), noErr);
    EXPECT_EQ(std::memcmp(block, "ab", 2), 0);
    std::free(block);
}

TEST(Menus, CheckMarkByCommandSetsOneOfSeventeen)
{
    setenv("VANTREL_RESOURCES", VANTREL_TEST_FIXTURES, 1);
    testsupport::EnsureApplication();
    toolbox::MenuRef menu = toolbox::NewMenu("Connections");
    toolbox::InsertMenuInBar(menu);
    // The command ends in two decimal digits, one per byte: 16 adds 256 + 6 to 'C#00' and gives
    // 'C#16'.
    for (int v = 0; v <= 16; ++v)
        toolbox::AppendMenuItem(menu, std::to_string(v), 'C#00' + (v / 10) * 256 + v % 10);
    SetMenuCheckMarkByCommand('C#00', 4, 0, 16);
    // Menu items count from 1, so value v sits at item v + 1.
    for (int v = 0; v <= 16; ++v)
        EXPECT_EQ(toolbox::GetMenuItemMark(menu, v + 1), v == 4 ? toolbox::kCheckMark : toolbox::kNoMark) << v;
    EXPECT_EQ(toolbox::GetMenuCommandMark('C#16'), toolbox::kNoMark);
    // This call works by item position: item 17 carries 'C#16', and choosing it must clear the
    // mark left on value 4.
    SetMenuItemChoice(menu, 17, 1, 17);
    EXPECT_EQ(toolbox::GetMenuCommandMark('C#16'), toolbox::kCheckMark);
    EXPECT_EQ(toolbox::GetMenuCommandMark('C#04'), toolbox::kNoMark);
}

// The refused addresses include an upper-case scheme, a bare path, and http and https with no host
// after them.
TEST(Browser, OnlyWebAddressesAreOpened)
{
    testsupport::EnsureApplication();
    // Addresses come from downloaded pages: nothing but a web page may be
    // handed to the desktop, which would open a local file or run a handler.
    for (const char* url : {"file:///etc/passwd", "FILE:///tmp/x.desktop", "javascript:alert(1)", "smb://host/share",
                            "/usr/bin/xterm", "ftp://example.com/", "http:", "https://", ""})
        EXPECT_EQ(LaunchURL(url), paramErr) << url;
    EXPECT_EQ(LaunchURL(nullptr), paramErr);
}
