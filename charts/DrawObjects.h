// Drawing objects (a shape with its stroke and fill attributes and its
// selection state) and the chart view's list of them, front to back:
// creation from the tool palette's attributes, selection, moving,
// duplicating, deleting, the stacking order, the attribute changes of the
// selected objects, and the saved form inside a graph document.
#pragma once

#include "charts/DrawShapes.h"
#include "charts/DrawUtilities.h"
#include "foundation/MacTypes.h"
#include "toolbox/PropertyList.h"
#include "toolbox/Windows.h"

class TScrollableView;

enum : SInt32 { kLineStyleSolid = 1, kLineStyleDashed = 2 };

struct CSkObject {
    CSkShape* shape;  // owned
    TScrollableView* view;
    float lineWidth;
    UInt8 lineCap;   // 0 butt, 1 round, 2 square
    UInt8 lineJoin;  // 0 miter, 1 round, 2 bevel
    SInt32 lineStyle;  // 1 solid, 2 dashed; any other value draws solid
    CGrgba stroke;
    CGrgba fill;
    UInt8 filled;
    UInt8 selected;
    UInt8 tracking;  // 1 while the user is still drawing it
    CSkObject* next;      // behind
    CSkObject* previous;  // in front
};

// first is the front-most object (the one added last), last the back-most.
struct DrawObjList {
    CSkObject* first = nullptr;
    CSkObject* last = nullptr;
};

// Single objects.
CSkObject* CreateDrawObj(toolbox::WindowRef palette, int shapeType, TScrollableView* view);
CSkObject* CopyDrawObject(const CSkObject* obj);
void ReleaseDrawObj(CSkObject* obj);
void SetDrawObjAttributesFromToolPalette(CSkObject* obj, toolbox::WindowRef palette);
void GetLineAttributes(const CSkObject* obj, float* width, UInt8* cap, UInt8* join, int* style);
CSkShape* GetDrawObjShape(const CSkObject* obj);
int GetDrawObjShapeType(const CSkObject* obj);
CGRect GetDrawObjBounds(const CSkObject* obj);
void CopyDrawObjShape(CSkObject* obj, const CSkShape* shape);
float GetStrokeAlpha(const CSkObject* obj);
float GetFillAlpha(const CSkObject* obj);
void SetDrawObjSelectState(CSkObject* obj, unsigned char selected);
bool IsDrawObjSelected(const CSkObject* obj);
void SetObjectTracking(CSkObject* obj, unsigned char tracking);
void MakeDrawObjTransparent(CSkObject* obj, float factor);

// The list.
void AddDrawObjToList(DrawObjList* list, CSkObject* obj);
// Unlinks; the object is not freed.
void RemoveDrawObjFromList(DrawObjList* list, const CSkObject* obj);
void InsertDrawObjBefore(DrawObjList* list, CSkObject* obj, CSkObject* ref);
void InsertDrawObjAfter(DrawObjList* list, CSkObject* obj, CSkObject* ref);
// Frees every object and leaves the list empty.
void ReleaseDrawObjList(DrawObjList* list);
// Takes the selected objects out of the list and frees them.
void RemoveSelectedDrawObjs(DrawObjList* list);
void SetDrawObjListSelectState(DrawObjList* list, unsigned char selected);
CSkObject* FirstSelectedObject(const DrawObjList* list);
CSkObject* GetFirstSelectedDrawObj(const DrawObjList* list);
int CountDrawObjs(const DrawObjList* list);
void MoveSelectedDrawObjs(DrawObjList* list, float dx, float dy);
void DuplicateDrawObj(DrawObjList* list, CSkObject* obj, CGPoint offset);
void DuplicateSelectedDrawObjs(DrawObjList* list, CGPoint offset);
void MoveObjectForward(DrawObjList* list);
void MoveObjectBackward(DrawObjList* list);
void MoveObjectToFront(DrawObjList* list);
void MoveObjectToBack(DrawObjList* list);
void SetSelectedDrawObjAttributesFromToolPalette(DrawObjList* list, toolbox::WindowRef palette);
// -2: 1 thinner where at least 2; -1: 1 wider; otherwise the width.
void SetLineWidthOfSelecteds(DrawObjList* list, float width);
void SetLineCapOfSelecteds(DrawObjList* list, UInt8 cap);
void SetLineJoinOfSelecteds(DrawObjList* list, UInt8 join);
void SetLineStyleOfSelecteds(DrawObjList* list, int style);
void SetStrokeColorOfSelecteds(DrawObjList* list, const CGrgba* color);
void SetStrokeAlphaOfSelecteds(DrawObjList* list, float alpha);
void SetFillColorOfSelecteds(DrawObjList* list, const CGrgba* color);
void SetFillAlphaOfSelecteds(DrawObjList* list, float alpha);
void SetFilledOfSelecteds(DrawObjList* list, UInt8 filled);

// The saved form: an array of two-entry dictionaries, back-most first.
inline constexpr char kToolsObjStructKey[] = "Tools_ObjStruct";
inline constexpr char kToolsShapeStructKey[] = "Tools_ShapeStruct";
enum : size_t { kToolsObjStructSize = 64, kToolsShapeStructSize = 32 };
toolbox::PlistValue::Data EncodeDrawObj(const CSkObject* obj);
toolbox::PlistValue::Data EncodeDrawShape(const CSkShape* shape);
toolbox::PlistValue SaveObjListToDictionnary(const DrawObjList* list);
// The range of a loaded object's coordinates, sizes and radii (pixels of
// the image, either sign) and of its line width; values closer to 0 than
// kMinDrawExtent load as 0.
inline constexpr float kMaxDrawCoordinate = 1e6f;
inline constexpr float kMaxDrawLineWidth = 1000;
inline constexpr float kMinDrawExtent = 1e-3f;
// Adds the saved objects in front of the list's, in array order; an
// element that does not decode, or whose values are out of those ranges,
// is skipped and logged. Answers how many
// were added.
int LoadFromArrayDrawingObjects(DrawObjList* list, TScrollableView* view, const toolbox::PlistValue& array);
