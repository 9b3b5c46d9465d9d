/*
 * Drives the ring through its calls at 4 and 150 slots, then checks records that have no usable
 * slots and an element shorter than its slot. Add and AddFront put numbered elements at the newest
 * and the oldest end, Pull removes the oldest, and Walk reads from newest to oldest without
 * removing, so a test can state the expected order as a list of numbers. A walk ends at index -1,
 * and Pull also answers -1 for an empty ring, so the numbers stored here start at 0. Each
 * parameterised test gets its own ring, disposed of afterwards.
 */
#include "foundation/CircularArray.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The download queue's element size: 32 bytes, a number at the front.
struct Element {
    long value;
    char rest[24];
};
// Holds where long is 8 bytes: 8 + 24 = 32. With a 4-byte long the struct would be 28 and the
// build stops here.
static_assert(sizeof(Element) == 32);

Element Make(long value)
{
    Element e{};
    e.value = value;
    // Fills the tail with a letter that follows the number, so 27 gives 'b' (27 % 26 = 1). It has
    // no terminator and must not be read as a C string.
    std::memset(e.rest, int('a' + value % 26), sizeof e.rest);
    return e;
}

long Pull(CircularArrayRec* ring)
{
    const void* slot = PullOldestElementOffCircularArray(ring);
    return slot ? static_cast<const Element*>(slot)->value : -1;
}

// The values met walking from the newest element to the oldest.
std::vector<long> Walk(CircularArrayRec* ring)
{
    std::vector<long> values;
    for (short i = GetCurrentIndexOfCircularArray(ring); i != -1; i = GetNextIndexOfCircularArray(ring, i)) {
        values.push_back(static_cast<const Element*>(GetElementPointerOfCircularArray(ring, i))->value);
        // The largest ring here holds 149 elements, so a correct walk never gets near this bound.
        if (values.size() > 1000)
            break;  // a broken walk must fail, not hang
    }
    return values;
}

class CircularArray : public testing::TestWithParam<short> {
protected:
    void SetUp() override { NewCircularArray(&ring, GetParam(), sizeof(Element)); }
    void TearDown() override { DisposeCircularArray(&ring); }

    void Add(long value)
    {
        const Element e = Make(value);
        AddElementToCircularArray(&ring, &e, sizeof e);
    }
    OSErr AddFront(long value)
    {
        const Element e = Make(value);
        // Size 0 must still bring the number across: the first test pulls 4 after AddFront(4). Add
        // passes the full size instead.
        return AddElementToFrontOfCircularArray(&ring, &e, 0);
    }

    CircularArrayRec ring{};
};

TEST_P(CircularArray, FirstInFirstOutWithJumpsToTheFront)
{
    EXPECT_TRUE(IsCircularArrayEmpty(&ring));
    EXPECT_EQ(GetMaxMembersOfCircularArray(&ring), GetParam());
    EXPECT_EQ(Pull(&ring), -1);

    Add(1);
    Add(2);
    EXPECT_EQ(Pull(&ring), 1);
    EXPECT_EQ(Pull(&ring), 2);
    EXPECT_EQ(Pull(&ring), -1);

    Add(3);
    EXPECT_EQ(AddFront(4), noErr);
    // An element put in front counts as the oldest, so 4 ends the walk and is the first to be
    // pulled.
    EXPECT_EQ(Walk(&ring), (std::vector<long>{3, 4}));
    EXPECT_EQ(Pull(&ring), 4);
    EXPECT_EQ(Pull(&ring), 3);
    EXPECT_TRUE(IsCircularArrayEmpty(&ring));
    EXPECT_EQ(CountElementsInCircularArray(&ring), 0);
}

TEST_P(CircularArray, HoldsOneLessThanItsSlots)
{
    const short m = GetParam();
    std::vector<long> newestFirst;
    for (long v = 1; v <= m - 1; ++v) {
        Add(v);
        newestFirst.insert(newestFirst.begin(), v);
    }
    EXPECT_TRUE(IsCircularArrayFull(&ring));
    EXPECT_EQ(CountElementsInCircularArray(&ring), m - 1);
    EXPECT_EQ(Walk(&ring), newestFirst);

    // A full ring refuses the front and leaves everything as it was.
    EXPECT_EQ(AddFront(999), memFullErr);
    EXPECT_EQ(Walk(&ring), newestFirst);

    // The back takes it by dropping the oldest.
    Add(m);
    // With 4 slots, adding 4 to 1, 2, 3 drops 1. Pulling 2 makes room for 0 in front, and the rest
    // comes out as 0, 3, 4.
    EXPECT_EQ(CountElementsInCircularArray(&ring), m - 1);
    EXPECT_EQ(Pull(&ring), 2);
    EXPECT_FALSE(IsCircularArrayFull(&ring));
    EXPECT_EQ(AddFront(0), noErr);
    EXPECT_EQ(Pull(&ring), 0);
    for (long v = 3; v <= m; ++v)
        EXPECT_EQ(Pull(&ring), v);
    EXPECT_EQ(Pull(&ring), -1);
}

// Each round moves both indexes on, so every slot boundary is crossed,
// including the last slot followed by slot 0.
TEST_P(CircularArray, IndexesWrapAroundTheSlots)
{
    const short m = GetParam();
    // Two elements go in and out each round, so 4 slots see 12 rounds, 24 steps and six laps. The
    // offset 10000 keeps the pair distinct, as v stays below 450.
    for (long v = 0; v < 3L * m; ++v) {
        Add(v);
        Add(v + 10000);
        EXPECT_EQ(Walk(&ring), (std::vector<long>{v + 10000, v})) << "round " << v;
        EXPECT_EQ(Pull(&ring), v);
        EXPECT_EQ(Pull(&ring), v + 10000);
    }
    // Front insertions wrap the other way, from slot 0 to the last slot.
    ResetCircularArray(&ring);
    Add(1);  // slot 1
    EXPECT_EQ(AddFront(2), noErr);  // slot 0
    EXPECT_EQ(AddFront(3), m > 3 ? noErr : memFullErr);  // slot m - 1
    if (m > 3) {
        // Older elements lie at lower indexes, and below slot 0 comes the last one. With 4 slots,
        // 1, 2, 3 sit in slots 1, 0, 3.
        EXPECT_EQ(GetNextIndexOfCircularArray(&ring, 0), m - 1);
        EXPECT_EQ(Walk(&ring), (std::vector<long>{1, 2, 3}));
    }
}

TEST_P(CircularArray, IndexesOutsideTheRingAreRefused)
{
    const short m = GetParam();
    Add(7);
    for (short index : {short(-1), short(-200), m, short(m + 1), short(32767)}) {
        EXPECT_EQ(GetElementPointerOfCircularArray(&ring, index), nullptr) << index;
        EXPECT_EQ(GetNextIndexOfCircularArray(&ring, index), -1) << index;
        const Element e = Make(99);
        SetElementInCircularArray(&ring, index, &e);
    }
    EXPECT_EQ(Walk(&ring), (std::vector<long>{7}));

    const Element replaced = Make(8);
    SetElementInCircularArray(&ring, GetCurrentIndexOfCircularArray(&ring), &replaced);
    EXPECT_EQ(Pull(&ring), 8);
}

INSTANTIATE_TEST_SUITE_P(Sizes, CircularArray, testing::Values(short(4), short(150)));

TEST(CircularArrayRecord, DisposedOrUnallocatedRingIsEmptyAndRefusesElements)
{
    CircularArrayRec disposed{};
    NewCircularArray(&disposed, 4, sizeof(Element));
    DisposeCircularArray(&disposed);
    CircularArrayRec zeroSlots{};
    NewCircularArray(&zeroSlots, 0, sizeof(Element));
    CircularArrayRec badSize{};
    NewCircularArray(&badSize, 4, -1);

    for (CircularArrayRec* ring : {&disposed, &zeroSlots, &badSize}) {
        EXPECT_EQ(GetMaxMembersOfCircularArray(ring), 0);
        const Element e = Make(1);
        AddElementToCircularArray(ring, &e, 0);
        // The front is refused with memFullErr although IsCircularArrayFull says false below, so
        // that call alone does not predict a refusal.
        EXPECT_EQ(AddElementToFrontOfCircularArray(ring, &e, 0), memFullErr);
        EXPECT_TRUE(IsCircularArrayEmpty(ring));
        EXPECT_FALSE(IsCircularArrayFull(ring));
        EXPECT_EQ(CountElementsInCircularArray(ring), 0);
        EXPECT_EQ(PullOldestElementOffCircularArray(ring), nullptr);
        EXPECT_EQ(GetCurrentIndexOfCircularArray(ring), -1);
        EXPECT_EQ(GetElementPointerOfCircularArray(ring, 0), nullptr);
    }
    DisposeCircularArray(&zeroSlots);
    DisposeCircularArray(&badSize);
}

TEST(CircularArrayRecord, ShortElementFillsTheRestOfItsSlotWithZeros)
{
    CircularArrayRec ring{};
    NewCircularArray(&ring, 4, 16);
    const char full[16] = "XXXXXXXXXXXXXXX";
    // Every slot is filled beforehand, so old X bytes would show whichever slot the short element
    // lands in.
    for (short slot = 0; slot < 4; ++slot)
        SetElementInCircularArray(&ring, slot, full);
    const char shortOne[3] = "ab";
    AddElementToCircularArray(&ring, shortOne, sizeof shortOne);
    const char* slot =
        static_cast<const char*>(GetElementPointerOfCircularArray(&ring, GetCurrentIndexOfCircularArray(&ring)));
    ASSERT_NE(slot, nullptr);
    // Compares all 16 bytes: 'a', 'b' and the terminator that was passed in, then 13 zeros.
    EXPECT_EQ(std::string(slot, 16), std::string("ab", 3) + std::string(13, '\0'));
    DisposeCircularArray(&ring);
}

}  // namespace
