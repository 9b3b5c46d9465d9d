// Drawing objects and the chart view's list of them.
#include "charts/DrawObjects.h"

#include "charts/ToolPalette.h"
#include "foundation/ByteOrder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

namespace {

// Calls f on each selected object from front to back. The next link is read after f returns, so f
// may change the object but must not unlink or release it.
template <class F>
void ForEachSelected(DrawObjList* list, F&& f)
{
    if (!list)
        return;
    for (CSkObject* o = list->first; o; o = o->next)
        if (o->selected)
            f(o);
}

// Removal leaves the object's own links pointing at its old neighbours. Clearing them makes it a
// loose object that can be inserted again.
void Unlink(DrawObjList* list, CSkObject* obj)
{
    RemoveDrawObjFromList(list, obj);
    obj->next = obj->previous = nullptr;
}

}  // namespace

// The new object belongs to the caller and is in no list yet. Null means that memory for the
// object or its shape was not available, and nothing is left behind.
CSkObject* CreateDrawObj(toolbox::WindowRef palette, int shapeType, TScrollableView* view)
{
    auto* obj = new (std::nothrow) CSkObject{};
    if (!obj)
        return nullptr;
    obj->shape = CSkShapeCreate(shapeType);
    if (!obj->shape) {
        delete obj;
        return nullptr;
    }
    SetDrawObjAttributesFromToolPalette(obj, palette);
    obj->view = view;
    return obj;
}

// Makes an independent copy with its own shape, in no list. Attributes, view and selection state
// come along.
CSkObject* CopyDrawObject(const CSkObject* obj)
{
    if (!obj)
        return nullptr;
    auto* copy = new (std::nothrow) CSkObject(*obj);
    if (!copy)
        return nullptr;
    // Until this line the copy points at the original's shape. Each object releases its own shape,
    // so sharing one would release it twice.
    copy->shape = CSkShapeCreate(0);
    if (!copy->shape) {
        delete copy;
        return nullptr;
    }
    // An original without a shape leaves the copy with the fresh one of type 0.
    if (obj->shape)
        *copy->shape = *obj->shape;
    // The copied links would otherwise lead into the original's list.
    copy->next = copy->previous = nullptr;
    return copy;
}

// Frees the object and its shape but touches no list. An object that is in one must be removed
// first, or its neighbours keep pointing at freed memory.
void ReleaseDrawObj(CSkObject* obj)
{
    if (!obj)
        return;
    CSkShapeRelease(obj->shape);
    delete obj;
}

void SetDrawObjAttributesFromToolPalette(CSkObject* obj, toolbox::WindowRef palette)
{
    if (!obj)
        return;
    obj->lineWidth = CSkToolPaletteGetLineWidth(palette);
    obj->lineCap = CSkToolPaletteGetLineCap(palette);
    obj->lineJoin = CSkToolPaletteGetLineJoin(palette);
    obj->lineStyle = CSkToolPaletteGetLineStyle(palette);
    obj->filled = CSkToolPaletteGetFilled(palette);
    CSkToolPaletteGetStrokeColor(palette, &obj->stroke);
    CSkToolPaletteGetFillColor(palette, &obj->fill);
}

// Any output pointer may be null when that value is not wanted. With a null object the outputs
// keep what they held.
void GetLineAttributes(const CSkObject* obj, float* width, UInt8* cap, UInt8* join, int* style)
{
    if (!obj) {
        std::fputs("GetLineAttributes: NULL obj parameter\n", stderr);
        return;
    }
    if (width)
        *width = obj->lineWidth;
    if (cap)
        *cap = obj->lineCap;
    if (join)
        *join = obj->lineJoin;
    if (style)
        *style = obj->lineStyle;
}

CSkShape* GetDrawObjShape(const CSkObject* obj)
{
    return obj ? obj->shape : nullptr;
}

int GetDrawObjShapeType(const CSkObject* obj)
{
    return obj ? CSkShapeGetType(obj->shape) : 0;
}

CGRect GetDrawObjBounds(const CSkObject* obj)
{
    return obj ? CSkShapeGetBounds(obj->shape) : CGRect{};
}

// Copies the contents into the shape the object already owns, so the caller keeps its own shape.
void CopyDrawObjShape(CSkObject* obj, const CSkShape* shape)
{
    if (obj && obj->shape && shape)
        *obj->shape = *shape;
}

float GetStrokeAlpha(const CSkObject* obj)
{
    return obj ? obj->stroke.alpha : 0;
}

float GetFillAlpha(const CSkObject* obj)
{
    return obj ? obj->fill.alpha : 0;
}

void SetDrawObjSelectState(CSkObject* obj, unsigned char selected)
{
    if (obj)
        obj->selected = selected;
}

bool IsDrawObjSelected(const CSkObject* obj)
{
    return obj && obj->selected;
}

void SetObjectTracking(CSkObject* obj, unsigned char tracking)
{
    if (obj)
        obj->tracking = tracking;
}

// Scales the present alphas, so calls add up: 0.8 with factor 0.5 becomes 0.4, and a second call
// makes it 0.2.
void MakeDrawObjTransparent(CSkObject* obj, float factor)
{
    if (!obj)
        return;
    obj->stroke.alpha *= factor;
    obj->fill.alpha *= factor;
}

// The new object becomes the first, which is the front. Its old links are overwritten, so it must
// not be in a list at the time. In an empty list it becomes both first and last.
void AddDrawObjToList(DrawObjList* list, CSkObject* obj)
{
    if (!list || !obj)
        return;
    obj->previous = nullptr;
    obj->next = list->first;
    if (list->first)
        list->first->previous = obj;
    list->first = obj;
    if (!list->last)
        list->last = obj;
}

// Only the neighbours and the list ends are changed; the object is neither freed nor are its own
// links cleared. A loose object with null links that is not an end of this list changes nothing.
void RemoveDrawObjFromList(DrawObjList* list, const CSkObject* obj)
{
    if (!list || !obj)
        return;
    if (obj->previous)
        obj->previous->next = obj->next;
    else if (list->first == obj)
        list->first = obj->next;
    if (obj->next)
        obj->next->previous = obj->previous;
    else if (list->last == obj)
        list->last = obj->previous;
}

// The reference must be in this list. Without one the object goes to the front.
void InsertDrawObjBefore(DrawObjList* list, CSkObject* obj, CSkObject* ref)
{
    if (!list || !obj)
        return;
    if (!ref) {
        AddDrawObjToList(list, obj);
        return;
    }
    obj->next = ref;
    obj->previous = ref->previous;
    if (ref->previous)
        ref->previous->next = obj;
    else
        list->first = obj;
    ref->previous = obj;
}

// Without a reference the object goes to the front here too, not to the back, so a caller that
// wants the back must pass the last object.
void InsertDrawObjAfter(DrawObjList* list, CSkObject* obj, CSkObject* ref)
{
    if (!list || !obj)
        return;
    if (!ref) {
        AddDrawObjToList(list, obj);
        return;
    }
    obj->previous = ref;
    obj->next = ref->next;
    if (ref->next)
        ref->next->previous = obj;
    else
        list->last = obj;
    ref->next = obj;
}

void ReleaseDrawObjList(DrawObjList* list)
{
    if (!list)
        return;
    for (CSkObject* o = list->first; o;) {
        // The link has to be read before the object is freed.
        CSkObject* next = o->next;
        ReleaseDrawObj(o);
        o = next;
    }
    list->first = list->last = nullptr;
}

void RemoveSelectedDrawObjs(DrawObjList* list)
{
    if (!list)
        return;
    for (CSkObject* o = list->first; o;) {
        CSkObject* next = o->next;
        if (o->selected) {
            // Unlinking comes before the release because it reads the object's links to join its
            // neighbours.
            RemoveDrawObjFromList(list, o);
            ReleaseDrawObj(o);
        }
        o = next;
    }
}

void SetDrawObjListSelectState(DrawObjList* list, unsigned char selected)
{
    if (!list)
        return;
    for (CSkObject* o = list->first; o; o = o->next)
        o->selected = selected;
}

CSkObject* FirstSelectedObject(const DrawObjList* list)
{
    if (!list)
        return nullptr;
    for (CSkObject* o = list->first; o; o = o->next)
        if (o->selected)
            return o;
    return nullptr;
}

// Stricter than FirstSelectedObject: the state must be exactly 1, while that one accepts any
// nonzero value.
CSkObject* GetFirstSelectedDrawObj(const DrawObjList* list)
{
    if (!list)
        return nullptr;
    for (CSkObject* o = list->first; o; o = o->next)
        if (o->selected == 1)
            return o;
    return nullptr;
}

int CountDrawObjs(const DrawObjList* list)
{
    int n = 0;
    for (CSkObject* o = list ? list->first : nullptr; o; o = o->next)
        ++n;
    return n;
}

void MoveSelectedDrawObjs(DrawObjList* list, float dx, float dy)
{
    ForEachSelected(list, [&](CSkObject* o) { CSkShapeOffset(o->shape, dx, dy); });
}

// Puts the shifted copy directly in front of the original and moves the selection to it, so a
// following move or delete acts on the copy. A null object is caught by the copy having failed.
void DuplicateDrawObj(DrawObjList* list, CSkObject* obj, CGPoint offset)
{
    CSkObject* copy = CopyDrawObject(obj);
    if (!copy)
        return;
    obj->selected = 0;
    copy->selected = 1;
    CSkShapeOffset(copy->shape, offset.x, offset.y);
    InsertDrawObjBefore(list, copy, obj);
}

void DuplicateSelectedDrawObjs(DrawObjList* list, CGPoint offset)
{
    if (!list)
        return;
    for (CSkObject* o = list->first; o;) {
        CSkObject* next = o->next;  // copies go in front: none is met again
        if (o->selected)
            DuplicateDrawObj(list, o, offset);
        o = next;
    }
}

// Swaps the first selected object with its neighbour towards the front; other selected objects
// stay. With A, B, C and C selected the order becomes A, C, B.
void MoveObjectForward(DrawObjList* list)
{
    CSkObject* o = FirstSelectedObject(list);
    if (!o || !o->previous)
        return;
    // The neighbour is noted first because Unlink clears the link that leads to it.
    CSkObject* ref = o->previous;
    Unlink(list, o);
    InsertDrawObjBefore(list, o, ref);
}

void MoveObjectBackward(DrawObjList* list)
{
    CSkObject* o = FirstSelectedObject(list);
    if (!o || !o->next)
        return;
    CSkObject* ref = o->next;
    Unlink(list, o);
    InsertDrawObjAfter(list, o, ref);
}

void MoveObjectToFront(DrawObjList* list)
{
    CSkObject* o = FirstSelectedObject(list);
    // Already in front: unlinking and adding again would change nothing.
    if (!o || o == list->first)
        return;
    Unlink(list, o);
    AddDrawObjToList(list, o);
}

void MoveObjectToBack(DrawObjList* list)
{
    CSkObject* o = FirstSelectedObject(list);
    if (!o || o == list->last)
        return;
    Unlink(list, o);
    // The last object is looked up after the unlinking. It cannot be null or the moved object
    // itself, since the check above has ruled out that this one was last.
    InsertDrawObjAfter(list, o, list->last);
}

void SetSelectedDrawObjAttributesFromToolPalette(DrawObjList* list, toolbox::WindowRef palette)
{
    ForEachSelected(list, [&](CSkObject* o) { SetDrawObjAttributesFromToolPalette(o, palette); });
}

// Two negative widths are commands: -1 makes each line one thicker, -2 one thinner. Any other
// value is set as it is. Thinning stops below 2, so 3 becomes 2, 2 becomes 1, and 1.5 stays.
void SetLineWidthOfSelecteds(DrawObjList* list, float width)
{
    ForEachSelected(list, [&](CSkObject* o) {
        if (width == -2) {
            if (o->lineWidth >= 2)
                o->lineWidth -= 1;
        } else if (width == -1) {
            o->lineWidth += 1;
        } else {
            o->lineWidth = width;
        }
    });
}

void SetLineCapOfSelecteds(DrawObjList* list, UInt8 cap)
{
    ForEachSelected(list, [&](CSkObject* o) { o->lineCap = cap; });
}

void SetLineJoinOfSelecteds(DrawObjList* list, UInt8 join)
{
    ForEachSelected(list, [&](CSkObject* o) { o->lineJoin = join; });
}

void SetLineStyleOfSelecteds(DrawObjList* list, int style)
{
    ForEachSelected(list, [&](CSkObject* o) { o->lineStyle = style; });
}

// Replaces the whole colour including its alpha, so an alpha set separately has to be set after
// the colour. A null colour changes nothing.
void SetStrokeColorOfSelecteds(DrawObjList* list, const CGrgba* color)
{
    if (color)
        ForEachSelected(list, [&](CSkObject* o) { o->stroke = *color; });
}

void SetStrokeAlphaOfSelecteds(DrawObjList* list, float alpha)
{
    ForEachSelected(list, [&](CSkObject* o) { o->stroke.alpha = alpha; });
}

void SetFillColorOfSelecteds(DrawObjList* list, const CGrgba* color)
{
    if (color)
        ForEachSelected(list, [&](CSkObject* o) { o->fill = *color; });
}

void SetFillAlphaOfSelecteds(DrawObjList* list, float alpha)
{
    ForEachSelected(list, [&](CSkObject* o) { o->fill.alpha = alpha; });
}

void SetFilledOfSelecteds(DrawObjList* list, UInt8 filled)
{
    ForEachSelected(list, [&](CSkObject* o) { o->filled = filled; });
}

// ---- The saved form --------------------------------------------------------

toolbox::PlistValue::Data EncodeDrawObj(const CSkObject* obj)
{
    toolbox::PlistValue::Data d(kToolsObjStructSize, 0);
    if (!obj)
        return d;
    // The pointers at 0, 4, 56 and 60 mean nothing in a file: left 0.
    bytes::PutF32(&d[8], obj->lineWidth);
    d[12] = obj->lineCap;
    d[13] = obj->lineJoin;
    bytes::PutU32(&d[16], uint32_t(obj->lineStyle));
    const float colours[8] = {obj->stroke.red, obj->stroke.green, obj->stroke.blue, obj->stroke.alpha,
                              obj->fill.red,   obj->fill.green,   obj->fill.blue,   obj->fill.alpha};
    // Eight floats of four bytes: stroke at 20 to 35 and fill at 36 to 51, which is why the flags
    // begin at 52.
    for (int i = 0; i < 8; ++i)
        bytes::PutF32(&d[size_t(20 + 4 * i)], colours[i]);
    d[52] = obj->filled;
    d[53] = obj->selected;
    d[54] = 0;  // a saved object is never being drawn
    return d;
}

toolbox::PlistValue::Data EncodeDrawShape(const CSkShape* shape)
{
    toolbox::PlistValue::Data d(kToolsShapeStructSize, 0);
    if (!shape)
        return d;
    bytes::PutU32(&d[0], uint32_t(shape->shapeType));
    // The four geometry values take bytes 8 to 23, directly before the radii; bytes 4 to 7 stay 0.
    for (int i = 0; i < 4; ++i)
        bytes::PutF32(&d[size_t(8 + 4 * i)], shape->geometry[i]);
    bytes::PutF32(&d[24], shape->xRadius);
    bytes::PutF32(&d[28], shape->yRadius);
    return d;
}

toolbox::PlistValue SaveObjListToDictionnary(const DrawObjList* list)
{
    toolbox::PlistValue::Array array;
    // Saved from back to front because loading puts each object in front of the one before. A, B,
    // C is stored as C, B, A and comes back as A, B, C.
    for (const CSkObject* o = list ? list->last : nullptr; o; o = o->previous) {
        toolbox::PlistValue::Dictionary entry;
        entry[kToolsObjStructKey] = toolbox::PlistValue(EncodeDrawObj(o));
        entry[kToolsShapeStructKey] = toolbox::PlistValue(EncodeDrawShape(o->shape));
        array.emplace_back(std::move(entry));
    }
    return toolbox::PlistValue(std::move(array));
}

namespace {

// Decodes one saved element into a new object; null with the reason.
CSkObject* DecodeDrawObj(const toolbox::PlistValue& element, TScrollableView* view, const char** why)
{
    const toolbox::PlistValue::Dictionary* dict = element.asDictionary();
    if (!dict) {
        *why = "it is no dictionary";
        return nullptr;
    }
    const toolbox::PlistValue* objValue = element.find(kToolsObjStructKey);
    const toolbox::PlistValue* shapeValue = element.find(kToolsShapeStructKey);
    if (!objValue || !shapeValue) {
        *why = "it lacks a key";
        return nullptr;
    }
    const toolbox::PlistValue::Data* o = objValue->asData();
    const toolbox::PlistValue::Data* s = shapeValue->asData();
    // The exact length is required before anything is read, since all reads below use fixed
    // offsets without checking.
    if (!o || !s || o->size() != kToolsObjStructSize || s->size() != kToolsShapeStructSize) {
        *why = "its data has the wrong length";
        return nullptr;
    }
    CSkShape shape{};
    shape.shapeType = SInt32(bytes::GetU32(&(*s)[0]));
    for (int i = 0; i < 4; ++i)
        shape.geometry[i] = bytes::GetF32(&(*s)[size_t(8 + 4 * i)]);
    shape.xRadius = bytes::GetF32(&(*s)[24]);
    shape.yRadius = bytes::GetF32(&(*s)[28]);
    if (!IsValidShapeType(shape.shapeType)) {
        *why = "its shape type is unknown";
        return nullptr;
    }
    CSkObject obj{};
    obj.lineWidth = bytes::GetF32(&(*o)[8]);
    obj.lineCap = (*o)[12];
    obj.lineJoin = (*o)[13];
    obj.lineStyle = SInt32(bytes::GetU32(&(*o)[16]));
    float colours[8];
    for (int i = 0; i < 8; ++i) {
        colours[i] = bytes::GetF32(&(*o)[size_t(20 + 4 * i)]);
        // A colour becomes whole numbers in the palette's sliders and the
        // painter: a non-finite component has no meaning there.
        if (!std::isfinite(colours[i])) {
            *why = "a colour component is not a finite number";
            return nullptr;
        }
        // Finite values outside the range are pulled in rather than refused: 1.2 becomes 1. The
        // test above has to come first, because clamping lets a NaN through.
        colours[i] = std::clamp(colours[i], 0.0f, 1.0f);
    }
    obj.stroke = {colours[0], colours[1], colours[2], colours[3]};
    obj.fill = {colours[4], colours[5], colours[6], colours[7]};
    obj.filled = (*o)[52];
    // Any nonzero byte becomes 1, the value GetFirstSelectedDrawObj looks for.
    obj.selected = (*o)[53] ? 1 : 0;
    // Both are unsigned bytes, so testing the upper end is enough to allow just 0, 1 and 2.
    if (obj.lineCap > 2 || obj.lineJoin > 2) {
        *why = "its line cap or join is unknown";
        return nullptr;
    }
    bool finite = std::isfinite(obj.lineWidth) && std::isfinite(shape.xRadius) && std::isfinite(shape.yRadius);
    for (float v : shape.geometry)
        finite = finite && std::isfinite(v);
    if (!finite) {
        *why = "a width or coordinate is not a finite number";
        return nullptr;
    }
    // Within what the image can use: far-off coordinates make the renderer's
    // integer conversions overflow and its dash stroker walk for ever, and
    // sub-pixel sizes and radii (1e-40) make NaN geometry.
    bool inRange = obj.lineWidth >= 0 && obj.lineWidth <= kMaxDrawLineWidth;
    // Goes through pointers so that tiny values can be set to 0 in place. A value that is too
    // large refuses the object, while one too close to 0, of either sign, is only rounded.
    for (float* v : {&shape.geometry[0], &shape.geometry[1], &shape.geometry[2], &shape.geometry[3],
                     &shape.xRadius, &shape.yRadius}) {
        inRange = inRange && std::fabs(*v) <= kMaxDrawCoordinate;
        if (std::fabs(*v) < kMinDrawExtent)
            *v = 0;
    }
    if (!inRange) {
        *why = "a width, coordinate or radius is out of the image's range";
        return nullptr;
    }
    // Memory is taken only after every check has passed, so the refusals above have nothing to
    // free. The links and the shape pointer are still null at this point.
    CSkObject* made = new (std::nothrow) CSkObject(obj);
    if (!made) {
        *why = "memory is short";
        return nullptr;
    }
    made->shape = CSkShapeCreate(shape.shapeType);
    if (!made->shape) {
        // A plain delete is enough, as the object has no shape yet.
        delete made;
        *why = "memory is short";
        return nullptr;
    }
    *made->shape = shape;
    made->view = view;
    return made;
}

}  // namespace

// Adds to what the list already holds, in front of it, and returns how many objects were added.
// The list owns them afterwards. A value that is not an array gives 0.
int LoadFromArrayDrawingObjects(DrawObjList* list, TScrollableView* view, const toolbox::PlistValue& array)
{
    const toolbox::PlistValue::Array* elements = array.asArray();
    if (!list || !elements)
        return 0;
    int added = 0;
    for (size_t i = 0; i < elements->size(); ++i) {
        const char* why = "";
        CSkObject* obj = DecodeDrawObj((*elements)[i], view, &why);
        if (!obj) {
            std::fprintf(stderr, "Vantrel: drawing object %zu of the graph document is left out: %s\n", i, why);
            // One bad element does not stop the load: it is reported with its position, counted
            // from 0, and the rest are still read.
            continue;
        }
        AddDrawObjToList(list, obj);
        ++added;
    }
    return added;
}
