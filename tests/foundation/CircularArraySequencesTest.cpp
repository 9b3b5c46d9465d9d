// The walk from newest to oldest on rings that are empty again, with their
// indexes anywhere round the slots: it must start nowhere.
#include "foundation/CircularArray.h"

#include <gtest/gtest.h>

namespace {

long At(CircularArrayRec* ring, short index)
{
    return *static_cast<const long*>(GetElementPointerOfCircularArray(ring, index));
}

class CircularArrayWalk : public testing::TestWithParam<short> {
protected:
    void SetUp() override { NewCircularArray(&ring, GetParam(), sizeof(long)); }
    void TearDown() override { DisposeCircularArray(&ring); }
    CircularArrayRec ring{};
};

TEST_P(CircularArrayWalk, EmptyRingIsWalkedOverWhereverItsIndexesStand)
{
    const short m = GetParam();
    EXPECT_EQ(GetCurrentIndexOfCircularArray(&ring), -1);
    for (long round = 0; round < 2L * m + 1; ++round) {
        AddElementToCircularArray(&ring, &round, 0);
        const long front = -round;
        ASSERT_EQ(AddElementToFrontOfCircularArray(&ring, &front, 0), noErr);
        // Newest first: the back element, then the one put in front.
        const short newest = GetCurrentIndexOfCircularArray(&ring);
        ASSERT_NE(newest, -1);
        EXPECT_EQ(At(&ring, newest), round);
        const short older = GetNextIndexOfCircularArray(&ring, newest);
        ASSERT_NE(older, -1) << round;
        EXPECT_EQ(At(&ring, older), -round);
        EXPECT_EQ(GetNextIndexOfCircularArray(&ring, older), -1) << round;

        ASSERT_NE(PullOldestElementOffCircularArray(&ring), nullptr);
        ASSERT_NE(PullOldestElementOffCircularArray(&ring), nullptr);
        EXPECT_EQ(GetCurrentIndexOfCircularArray(&ring), -1) << "round " << round << " slot " << ring.currentIndex;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, CircularArrayWalk, testing::Values(short(4), short(150)));

}  // namespace
