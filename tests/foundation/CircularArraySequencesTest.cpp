// The walk from newest to oldest on rings that are empty again, with their
// indexes anywhere round the slots.
#include "foundation/CircularArray.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<long> Walk(CircularArrayRec* ring)
{
    std::vector<long> values;
    for (short i = GetCurrentIndexOfCircularArray(ring); i != -1; i = GetNextIndexOfCircularArray(ring, i)) {
        values.push_back(*static_cast<const long*>(GetElementPointerOfCircularArray(ring, i)));
        if (values.size() > 1000)
            break;  // a broken walk must fail, not hang
    }
    return values;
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
    EXPECT_TRUE(Walk(&ring).empty());
    for (long round = 0; round < 2L * m + 1; ++round) {
        AddElementToCircularArray(&ring, &round, 0);
        if (round % 3 == 0) {
            const long front = -round;
            ASSERT_EQ(AddElementToFrontOfCircularArray(&ring, &front, 0), noErr);
            EXPECT_EQ(Walk(&ring), (std::vector<long>{round, -round})) << round;
            ASSERT_NE(PullOldestElementOffCircularArray(&ring), nullptr);
        }
        EXPECT_EQ(Walk(&ring), (std::vector<long>{round})) << round;
        ASSERT_NE(PullOldestElementOffCircularArray(&ring), nullptr);
        EXPECT_TRUE(Walk(&ring).empty()) << "round " << round << " slot " << ring.currentIndex;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, CircularArrayWalk, testing::Values(short(4), short(150)));

}  // namespace
