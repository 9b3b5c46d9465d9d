// Drawing objects and lists: order, selection, stacking, attribute
// changes, the saved form byte for byte, and loading documents that hold
// damaged elements. Also the tools' colour conversions.
#include "charts/DrawObjects.h"
#include "charts/GraphDocument.h"
#include "charts/DrawUtilities.h"
#include "foundation/ByteOrder.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using toolbox::PlistValue;

// A list that frees its objects.
struct List {
    // Passed by address to the list functions. Objects still linked here are freed by the
    // destructor; one that has been unlinked must be put back first.
    DrawObjList list;
    ~List() { ReleaseDrawObjList(&list); }
    // Puts a new object at the front of the list and returns it. The pointer stays valid only
    // while the object is in the list. `x` ends up in `geometry[0]`, which the tests read to tell
    // objects apart after a reload.
    CSkObject* Add(int type, double x = 0)
    {
        CSkObject* o = CreateDrawObj(nullptr, type, nullptr);
        // A line stores two end points and the other types an origin and a size, so `geometry[2]`
        // is x + 10 for a line but a width of 10 for a rectangle.
        if (type == kCSkLine)
            CSkShapeSetLine(o->shape, {x, 0}, {x + 10, 10});
        else
            CSkShapeSetBounds(o->shape, CGRectMake(x, 0, 10, 10));
        AddDrawObjToList(&list, o);
        return o;
    }
    // Walks from front to back along `next` and checks each `previous` on the way, so a move that
    // mends only one direction of the links fails here. EXPECT is used because gtest's ASSERT
    // macros need a function returning void.
    std::vector<const CSkObject*> Order() const
    {
        std::vector<const CSkObject*> v;
        const CSkObject* back = nullptr;
        for (const CSkObject* o = list.first; o; o = o->next) {
            EXPECT_EQ(o->previous, back) << "the links agree";
            v.push_back(o);
            back = o;
        }
        // For an empty list `back` is still null, so `last` must be null as well.
        EXPECT_EQ(list.last, back);
        return v;
    }
};

// Two lower-case digits per byte, high half first, so the four bytes of the float 3 read
// "40400000".
std::string Hex(const std::vector<unsigned char>& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (unsigned char b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

TEST(DrawObjects, NewObjectsTakeThePalettesStartingAttributes)
{
    List l;
    CSkObject* o = l.Add(kCSkRect);
    EXPECT_EQ(o->lineWidth, 4);
    EXPECT_EQ(o->lineCap, 1);
    EXPECT_EQ(o->lineJoin, 1);
    EXPECT_EQ(o->lineStyle, kLineStyleSolid);
    EXPECT_EQ(o->stroke, (CGrgba{0, 0, 0, 1}));
    EXPECT_EQ(o->fill, (CGrgba{1, 1, 1, 1}));
    EXPECT_EQ(o->filled, 1);
    EXPECT_EQ(o->selected, 0);
    testing::internal::CaptureStderr();
    // A marker value that the call must leave alone: with a null object it reports to stderr and
    // returns without writing its outputs.
    float width = -1;
    GetLineAttributes(nullptr, &width, nullptr, nullptr, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "GetLineAttributes: NULL obj parameter\n");
    EXPECT_EQ(width, -1);
}

TEST(DrawObjects, OrderSavedFormAndReloadKeepTheStacking)
{
    List l;
    CSkObject* a = l.Add(kCSkLine, 1);
    CSkObject* b = l.Add(kCSkRect, 2);
    CSkObject* c = l.Add(kCSkLine, 3);
    // Only the middle object is selected, so a flag restored to the wrong element would show.
    b->selected = 1;
    EXPECT_EQ(l.Order(), (std::vector<const CSkObject*>{c, b, a}));

    // Saving runs from `last` to `first`. Loading adds each element at the front, so the two
    // reversals cancel: C, B, A is stored as A, B, C and comes back as C, B, A.
    const PlistValue saved = SaveObjListToDictionnary(&l.list);
    const PlistValue::Array& array = *saved.asArray();
    ASSERT_EQ(array.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_EQ(array[i].asDictionary()->size(), 2u);
        const PlistValue::Data& shape = *array[i].find(kToolsShapeStructKey)->asData();
        // Byte 8 of the saved shape is the first geometry float, after the type and a zero word.
        // Element 0 is A with x = 1, hence `i + 1`.
        EXPECT_EQ(bytes::GetF32(&shape[8]), float(i + 1)) << "saved back-most first: A, B, C";
    }

    List reloaded;
    EXPECT_EQ(LoadFromArrayDrawingObjects(&reloaded.list, nullptr, saved), 3);
    const std::vector<const CSkObject*> order = reloaded.Order();
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0]->shape->geometry[0], 3) << "C in front again";
    EXPECT_EQ(order[1]->shape->geometry[0], 2);
    EXPECT_EQ(order[2]->shape->geometry[0], 1);
    EXPECT_EQ(order[1]->selected, 1) << "the selection comes back";
    EXPECT_EQ(order[0]->selected, 0);
    EXPECT_EQ(order[1]->tracking, 0);
}

// Pins the layout that existing documents depend on. Numbers are big-endian; the object takes 64
// bytes and the shape 32. In the object the width is at byte 8, cap and join at 12 and 13, the
// style at 16, stroke and fill at 20 and 36, then the filled and selected flags at 52 and 53.
TEST(DrawObjects, TheSavedFormByteForByte)
{
    List l;
    CSkObject* line = l.Add(kCSkLine);
    CSkShapeSetLine(line->shape, {10, 20}, {30, 40});
    line->lineWidth = 3;
    line->lineCap = 1;
    line->lineJoin = 2;
    line->lineStyle = kLineStyleDashed;
    line->stroke = {1, 0, 0, 1};
    line->fill = {0, 0, 0, 0};
    line->filled = 0;
    line->selected = 1;
    line->tracking = 1;  // never saved as being drawn
    // A value that would stand out in the output; the saved shape must hold zeros in its place.
    line->shape->reserved = 0xDEADBEEF;
    EXPECT_EQ(Hex(EncodeDrawObj(line)),
              "00000000" "00000000" "40400000" "01" "02" "0000" "00000002"
              "3f800000" "00000000" "00000000" "3f800000"
              "00000000" "00000000" "00000000" "00000000"
              "00" "01" "00" "00" "00000000" "00000000");
    // The four geometry floats are 10, 20, 30, 40: both end points as they were set.
    EXPECT_EQ(Hex(EncodeDrawShape(line->shape)),
              "00000001" "00000000" "41200000" "41a00000" "41f00000" "42200000" "00000000" "00000000");

    CSkObject* rect = l.Add(kCSkRect);
    CSkShapeSetRect(rect->shape, CGRectMake(5, 6, 100, 50));
    rect->lineWidth = 1;
    rect->lineCap = 0;
    rect->lineJoin = 0;
    rect->lineStyle = kLineStyleSolid;
    rect->stroke = {0, 0, 0, 1};
    rect->fill = {0, 0, 1, 0.5f};
    rect->filled = 1;
    EXPECT_EQ(Hex(EncodeDrawObj(rect)),
              "00000000" "00000000" "3f800000" "00" "00" "0000" "00000001"
              "00000000" "00000000" "00000000" "3f800000"
              "00000000" "00000000" "3f800000" "3f000000"
              "01" "00" "00" "00" "00000000" "00000000");
    // Here the same four slots read 5, 6, 100, 50, that is origin and size, so the third and
    // fourth floats can't be understood without the type.
    EXPECT_EQ(Hex(EncodeDrawShape(rect->shape)),
              "00000002" "00000000" "40a00000" "40c00000" "42c80000" "42480000" "00000000" "00000000");
}

TEST(DrawObjects, DamagedElementsAreSkippedAndTheGoodOnesKept)
{
    List source;
    CSkObject* good = source.Add(kCSkRect, 7);
    const PlistValue saved = SaveObjListToDictionnary(&source.list);
    const PlistValue& element = (*saved.asArray())[0];
    // `obj` and `shape` are the intact bytes of a good element. The helpers below take their data
    // by value, so each bad element differs from the good one in just one respect.
    const PlistValue::Data obj = *element.find(kToolsObjStructKey)->asData();
    const PlistValue::Data shape = *element.find(kToolsShapeStructKey)->asData();
    auto make = [](PlistValue::Data o, PlistValue::Data s) {
        PlistValue::Dictionary d;
        d[kToolsObjStructKey] = PlistValue(std::move(o));
        d[kToolsShapeStructKey] = PlistValue(std::move(s));
        return PlistValue(std::move(d));
    };
    auto withF32 = [](PlistValue::Data d, size_t at, float v) {
        bytes::PutF32(&d[at], v);
        return d;
    };
    // Changes a single byte. Integers are big-endian, so byte 3 is the low byte of the shape's
    // type: writing 6 there turns 00000002 into 00000006.
    auto withByte = [](PlistValue::Data d, size_t at, unsigned char v) {
        d[at] = v;
        return d;
    };
    PlistValue::Dictionary onlyObj;
    onlyObj[kToolsObjStructKey] = PlistValue(obj);
    // The key is present but holds a string, unlike `onlyObj`, where the shape key is missing
    // altogether.
    PlistValue::Dictionary stringShape = *make(obj, shape).asDictionary();
    stringShape[kToolsShapeStructKey] = PlistValue("shape");
    // Pointer bytes are never read: garbage there is harmless.
    PlistValue::Data pointers = obj;
    // These offsets fall in the four-byte slots at 0, 4, 56 and 60, which are written as zeros
    // when saving.
    for (size_t at : {0, 1, 4, 5, 56, 57, 60, 61})
        pointers[at] = 0xAB;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The order matters: positions 0 to 11 must be refused and 12 and 13 kept, and the log checks
    // below go by these positions.
    PlistValue::Array array = {
        PlistValue("not a dictionary"),
        PlistValue(onlyObj),
        PlistValue(stringShape),
        make(PlistValue::Data(obj.begin(), obj.end() - 1), shape),
        make(obj, PlistValue::Data(40, 0)),
        make(obj, withByte(shape, 3, 6)),    // type 6
        make(obj, withByte(shape, 3, 102)),  // type 102
        make(withByte(obj, 12, 3), shape),   // cap 3
        make(withByte(obj, 13, 9), shape),   // join 9
        make(withF32(obj, 8, nan), shape),   // width
        make(obj, withF32(shape, 12, inf)),  // a coordinate
        make(obj, withF32(shape, 24, nan)),  // a radius
        make(pointers, shape),               // kept
        element,                             // kept
    };
    List loaded;
    testing::internal::CaptureStderr();
    EXPECT_EQ(LoadFromArrayDrawingObjects(&loaded.list, nullptr, PlistValue(array)), 2);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(CountDrawObjs(&loaded.list), 2);
    // The log names an element by its position in the array, skipped ones included. The trailing
    // space keeps "drawing object 1 " from matching the message for 10 or 11.
    for (int i = 0; i < 12; ++i)
        EXPECT_NE(log.find("drawing object " + std::to_string(i) + " "), std::string::npos) << log;
    EXPECT_EQ(log.find("drawing object 12 "), std::string::npos);
    for (const CSkObject* o = loaded.list.first; o; o = o->next) {
        // Both survivors come from the same good element, so both have x = 7, and the garbage in
        // the pointer slots must not show up in the loaded object.
        EXPECT_EQ(o->shape->geometry[0], good->shape->geometry[0]);
        EXPECT_EQ(o->view, nullptr);
        EXPECT_EQ(o->shape->reserved, 0u);
    }
    // Not an array at all: nothing, and nothing breaks.
    EXPECT_EQ(LoadFromArrayDrawingObjects(&loaded.list, nullptr, PlistValue("x")), 0);
}

// Colours go on to the palette's sliders (whole numbers) and the painter:
// a non-finite component refuses the element, a finite one is clamped.
TEST(DrawObjects, LoadedColoursAreCheckedAndClamped)
{
    List source;
    source.Add(kCSkOval, 3);
    const PlistValue saved = SaveObjListToDictionnary(&source.list);
    const PlistValue& element = (*saved.asArray())[0];
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        size_t offset;  // 20 stroke red .. 32 fill red .. 44 fill alpha
        float value;
        bool kept;
        // Read only when `kept` is true; the refused cases carry 0 as a filler.
        float expected;
    };
    const Case cases[] = {
        {20, nan, false, 0},  {32, -nan, false, 0}, {44, inf, false, 0}, {36, -inf, false, 0},
        {20, 7.5f, true, 1},  {28, -0.25f, true, 0}, {44, 1e30f, true, 1}, {32, 0.5f, true, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << " value " << c.value);
        PlistValue::Data obj = *element.find(kToolsObjStructKey)->asData();
        bytes::PutF32(&obj[c.offset], c.value);
        PlistValue::Dictionary d = *element.asDictionary();
        d[kToolsObjStructKey] = PlistValue(obj);
        List loaded;
        testing::internal::CaptureStderr();
        EXPECT_EQ(LoadFromArrayDrawingObjects(&loaded.list, nullptr, PlistValue(PlistValue::Array{PlistValue(d)})),
                  c.kept ? 1 : 0);
        const std::string log = testing::internal::GetCapturedStderr();
        // The word "colour" must be logged exactly when the element is refused. Clamping 7.5 to 1
        // loads the object without that message.
        EXPECT_EQ(log.find("colour") != std::string::npos, !c.kept) << log;
        if (!c.kept)
            continue;
        const CSkObject* o = loaded.list.first;
        ASSERT_NE(o, nullptr);
        // Same order as the eight floats saved from byte 20 on, so a byte offset can be turned
        // into an index.
        const float components[8] = {o->stroke.red, o->stroke.green, o->stroke.blue, o->stroke.alpha,
                                     o->fill.red,   o->fill.green,   o->fill.blue,   o->fill.alpha};
        // Offset 28 gives (28 - 20) / 4 = 2, the stroke's blue, and offset 44 gives 6, the fill's
        // blue.
        EXPECT_FLOAT_EQ(components[(c.offset - 20) / 4], c.expected);
        for (float v : components)
            EXPECT_TRUE(v >= 0 && v <= 1) << v;
    }
}

// Documents whose one drawing object lies far off the image (a Fibonacci
// fan at 3e30, a dashed rectangle 1e17 wide) or has a radius of 1e-40:
// the far ones are left out with a log line, the tiny radius loads as a
// square corner.
TEST(DrawObjects, GeometryIsKeptInTheImagesRange)
{
    struct Case {
        const char* fixture;
        int loaded;
    } cases[] = {
        {"found/GraphDocument/fan-far-off.vtl", 0},
        {"found/GraphDocument/dashed-edge-far-off.vtl", 0},
        {"found/GraphDocument/round-rect-tiny-radius.vtl", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        GraphDocument document;
        std::string why;
        // Reading the document succeeds even when its object is far off; the range is enforced
        // later, when the objects are loaded from the array.
        ASSERT_EQ(ReadGraphDocument(testsupport::FixturePath(c.fixture), &document, &why), noErr) << why;
        ASSERT_TRUE(document.drawingObjects);
        List loaded;
        testing::internal::CaptureStderr();
        EXPECT_EQ(LoadFromArrayDrawingObjects(&loaded.list, nullptr, *document.drawingObjects), c.loaded);
        // Ends the capture before the `continue` below, since gtest allows only one stderr capture
        // at a time.
        const std::string log = testing::internal::GetCapturedStderr();
        if (c.loaded == 0) {
            EXPECT_NE(log.find("out of the image's range"), std::string::npos) << log;
            continue;
        }
        // 1e-40 is below the smallest normal float, about 1.2e-38. The radius must come back as
        // exactly zero, not merely close to it.
        EXPECT_EQ(loaded.list.first->shape->xRadius, 0.0f);
        EXPECT_EQ(loaded.list.first->shape->yRadius, 0.0f);
    }

    // The range's edges, for each field of the records.
    List source;
    source.Add(kCSkRRect, 7);
    const PlistValue saved = SaveObjListToDictionnary(&source.list);
    const PlistValue::Data obj = *(*saved.asArray())[0].find(kToolsObjStructKey)->asData();
    const PlistValue::Data shape = *(*saved.asArray())[0].find(kToolsShapeStructKey)->asData();
    // Each row changes one float of a good element. Coordinates, sizes and radii may reach 1e6
    // inclusive, so 1.01e6 is refused, and the limit on coordinates holds for negative values too.
    // The line width, at byte 8 of the object, is accepted at 1000 and refused at 1001 and -1.
    struct Edge {
        bool inShape;
        size_t at;
        float value;
        bool kept;
    } edges[] = {
        {true, 8, 1e6f, true},    {true, 8, -1e6f, true},  {true, 8, 1.01e6f, false}, {true, 12, -2e6f, false},
        {true, 16, 1e7f, false},  {true, 20, -1e9f, false}, {true, 24, 1e6f, true},   {true, 28, 2e6f, false},
        {false, 8, 1000, true},   {false, 8, 1001, false},  {false, 8, -1, false},
    };
    for (const Edge& e : edges) {
        PlistValue::Data o = obj, s = shape;
        // The conditional picks one of two variables, not a temporary, so the write lands in `s`
        // or `o` itself.
        bytes::PutF32(&(e.inShape ? s : o)[e.at], e.value);
        PlistValue::Dictionary d;
        d[kToolsObjStructKey] = PlistValue(o);
        d[kToolsShapeStructKey] = PlistValue(s);
        List loaded;
        testing::internal::CaptureStderr();
        EXPECT_EQ(LoadFromArrayDrawingObjects(&loaded.list, nullptr, PlistValue(PlistValue::Array{PlistValue(d)})),
                  e.kept ? 1 : 0)
            << (e.inShape ? "shape " : "object ") << e.at << " = " << e.value;
        // The text is dropped because only the count matters here, but the capture must still be
        // closed before the next round opens another.
        testing::internal::GetCapturedStderr();
    }
}

TEST(DrawObjects, StackingOrderAtBothEnds)
{
    List l;
    CSkObject* a = l.Add(kCSkRect, 1);
    CSkObject* b = l.Add(kCSkRect, 2);
    CSkObject* c = l.Add(kCSkRect, 3);
    using V = std::vector<const CSkObject*>;
    c->selected = 1;
    MoveObjectForward(&l.list);  // already first
    EXPECT_EQ(l.Order(), (V{c, b, a}));
    // One step swaps the object with its neighbour, while the calls to the back or front below
    // pass all the others at once.
    MoveObjectBackward(&l.list);
    EXPECT_EQ(l.Order(), (V{b, c, a}));
    MoveObjectToBack(&l.list);
    EXPECT_EQ(l.Order(), (V{b, a, c}));
    MoveObjectBackward(&l.list);  // already last
    EXPECT_EQ(l.Order(), (V{b, a, c}));
    MoveObjectToFront(&l.list);
    EXPECT_EQ(l.Order(), (V{c, b, a}));
    // With several selected only the front-most selected one moves.
    a->selected = 1;
    // The order is C, B, A with B and A selected, so B is the front-most selected and goes to the
    // back. That leaves A as the front-most selected for the next move, which takes it past C.
    c->selected = 0;
    b->selected = 1;
    MoveObjectToBack(&l.list);
    EXPECT_EQ(l.Order(), (V{c, a, b}));
    MoveObjectForward(&l.list);  // a, the front-most selected now
    EXPECT_EQ(l.Order(), (V{a, c, b}));

    // With a single object, `first` and `last` are the same. Unlinking and relinking it must
    // neither lose an end nor link the object to itself.
    List one;
    CSkObject* only = one.Add(kCSkRect);
    only->selected = 1;
    MoveObjectToBack(&one.list);
    MoveObjectToFront(&one.list);
    EXPECT_EQ(one.Order(), (V{only}));
}

TEST(DrawObjects, AttributeChangesOfTheSelected)
{
    List l;
    CSkObject* thin = l.Add(kCSkLine);
    CSkObject* two = l.Add(kCSkLine);
    CSkObject* other = l.Add(kCSkLine);
    thin->lineWidth = 1.5f;
    two->lineWidth = 2;
    other->lineWidth = 9;
    thin->selected = two->selected = 1;
    // Negative widths are commands: -2 means one thinner and -1 one thicker. Going from 2 to 1 is
    // allowed, but 1.5 would become 0.5, so it is left unchanged and not raised to 1.
    SetLineWidthOfSelecteds(&l.list, -2);
    EXPECT_EQ(thin->lineWidth, 1.5f);
    EXPECT_EQ(two->lineWidth, 1);
    SetLineWidthOfSelecteds(&l.list, -1);
    EXPECT_EQ(thin->lineWidth, 2.5f);
    EXPECT_EQ(two->lineWidth, 2);
    // A positive value is the new width itself, whatever the old one was.
    SetLineWidthOfSelecteds(&l.list, 8);
    EXPECT_EQ(two->lineWidth, 8);
    EXPECT_EQ(other->lineWidth, 9) << "unselected objects keep theirs";
    const CGrgba red{1, 0, 0, 0.25f};
    SetStrokeColorOfSelecteds(&l.list, &red);
    SetFillAlphaOfSelecteds(&l.list, 0.5f);
    SetLineStyleOfSelecteds(&l.list, kLineStyleDashed);
    EXPECT_EQ(two->stroke, red);
    EXPECT_EQ(two->fill.alpha, 0.5f);
    EXPECT_EQ(two->lineStyle, kLineStyleDashed);
    EXPECT_EQ(other->lineStyle, kLineStyleSolid);
    // Scales both alphas rather than replacing them: 0.25 × 0.4 = 0.1 for the stroke and 0.5 × 0.4
    // = 0.2 for the fill.
    MakeDrawObjTransparent(two, 0.4f);
    EXPECT_FLOAT_EQ(two->stroke.alpha, 0.1f);
    EXPECT_FLOAT_EQ(two->fill.alpha, 0.2f);
}

TEST(DrawObjects, DuplicatingAndRemovingTheSelected)
{
    List l;
    CSkObject* a = l.Add(kCSkLine, 1);
    CSkObject* b = l.Add(kCSkRect, 2);
    CSkObject* c = l.Add(kCSkLine, 3);
    a->selected = c->selected = 1;
    a->lineStyle = kLineStyleDashed;
    a->stroke = {0.2f, 0.3f, 0.4f, 0.5f};
    // C, B, A becomes copy of C, C, B, copy of A, A. The selection passes to the copies, so a
    // following command acts on them and not on the sources.
    DuplicateSelectedDrawObjs(&l.list, {10, 10});
    const std::vector<const CSkObject*> order = l.Order();
    ASSERT_EQ(order.size(), 5u);
    // Each copy directly in front of its source, selected; the sources not.
    EXPECT_EQ(order[1], c);
    EXPECT_EQ(order[2], b);
    EXPECT_EQ(order[4], a);
    const CSkObject* copyOfC = order[0];
    const CSkObject* copyOfA = order[3];
    EXPECT_TRUE(copyOfC->selected && copyOfA->selected);
    EXPECT_FALSE(a->selected || c->selected);
    // A runs from (1, 0) to (11, 10). Moved by (10, 10) the copy starts at x = 11 and ends at y =
    // 20, which shows that both end points moved.
    EXPECT_EQ(copyOfA->shape->geometry[0], 11);
    EXPECT_EQ(copyOfA->shape->geometry[3], 20);
    EXPECT_EQ(copyOfA->lineStyle, kLineStyleDashed);
    EXPECT_EQ(copyOfA->stroke, a->stroke);
    EXPECT_NE(copyOfA->shape, a->shape) << "its own shape";

    // From here on `order`, `copyOfC` and `copyOfA` hold pointers to freed objects and must not be
    // followed.
    RemoveSelectedDrawObjs(&l.list);  // the copies, freed
    EXPECT_EQ(l.Order(), (std::vector<const CSkObject*>{c, b, a}));
    SetDrawObjListSelectState(&l.list, 1);
    RemoveSelectedDrawObjs(&l.list);
    EXPECT_EQ(l.list.first, nullptr);
    EXPECT_EQ(l.list.last, nullptr);
    // An emptied list must accept objects again. The explicit release is followed by another in
    // the destructor, which is why releasing has to reset both ends to null.
    l.Add(kCSkRect);
    ReleaseDrawObjList(&l.list);
    EXPECT_EQ(l.list.first, nullptr) << "released lists are empty";
    EXPECT_EQ(l.list.last, nullptr);
}

TEST(DrawObjects, FirstSelectedAndLinkingHelpers)
{
    List l;
    CSkObject* a = l.Add(kCSkRect, 1);
    CSkObject* b = l.Add(kCSkRect, 2);
    EXPECT_EQ(FirstSelectedObject(&l.list), nullptr);
    a->selected = 1;
    EXPECT_EQ(FirstSelectedObject(&l.list), a);
    EXPECT_EQ(GetFirstSelectedDrawObj(&l.list), a);
    b->selected = 1;
    // The search starts at the front. B was added last and lies ahead of A, so it wins once both
    // are selected.
    EXPECT_EQ(FirstSelectedObject(&l.list), b);
    MoveSelectedDrawObjs(&l.list, 5, -5);
    // A started at (1, 0), so moving by (5, -5) gives (6, -5) with the size unchanged.
    EXPECT_EQ(GetDrawObjBounds(a), CGRectMake(6, -5, 10, 10));
    // Only unlinks B and doesn't free it, so it can be inserted again below.
    RemoveDrawObjFromList(&l.list, b);
    EXPECT_EQ(l.list.first, a);
    // A is the last object at this point, so inserting behind it must also move `last` to B.
    InsertDrawObjAfter(&l.list, b, a);
    EXPECT_EQ(l.list.last, b);
    EXPECT_EQ(l.Order(), (std::vector<const CSkObject*>{a, b}));
}

// 0.5 × 65535 is 32767.5 and is cut to 32767, not rounded up. Values outside 0 to 1 go to the
// nearer end, and NaN becomes 0.
TEST(DrawUtilities, ColourConversionsTruncateAndClamp)
{
    const struct {
        float in;
        uint16_t out;
    } cases[] = {{1.0f, 65535}, {0.5f, 32767}, {0.0f, 0}, {1.5f, 65535}, {-0.2f, 0},
                 {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const auto& c : cases) {
        const CGrgba colour{c.in, c.in, c.in, 0.3f};
        // Starts at 1, a value no case expects, so a component the conversion failed to write
        // would be noticed.
        RGBColor rgb{1, 1, 1};
        ConvertCGrgbaToRGB(&colour, &rgb);
        EXPECT_EQ(rgb.red, c.out) << c.in;
        EXPECT_EQ(rgb.blue, c.out);
    }
    const RGBColor half{32767, 65535, 0};
    CGrgba back;
    // `RGBColor` has no alpha, so the caller supplies it, here 0.7.
    ConvertRGBColorToCGrgba(&half, 0.7f, &back);
    // 32767 / 65535 is about 0.499992, so a component of 0.5 doesn't survive the round trip
    // exactly, whereas 65535 comes back as exactly 1.
    EXPECT_LT(back.red, 0.5f);
    EXPECT_NEAR(back.red, 0.49999f, 1e-5);
    EXPECT_EQ(back.green, 1.0f);
    EXPECT_EQ(back.alpha, 0.7f);
}

}  // namespace
