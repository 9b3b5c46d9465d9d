/*
 * Checks that four-character codes convert both ways, with space padding and question marks for
 * zeros.
 */
#include "toolbox/FourCC.h"

#include <gtest/gtest.h>

TEST(FourCC, RoundTripsAndMatchesMultiCharLiterals)
{
    EXPECT_EQ(FOUR_CC("Mid0"), FourCC('Mid0'));
    EXPECT_EQ(FourCCToString('Quot'), "Quot");
    EXPECT_EQ(FourCCFromString("C#1"), FOUR_CC("C#1 "));
    EXPECT_EQ(FourCCToString(0x00414243), "?ABC");
}
