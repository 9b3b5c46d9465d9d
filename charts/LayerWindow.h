// What a chart layer reaches of its chart window: the window's time axis
// and its module. The chart window implements it; layers hold nothing else
// of the window.
#pragma once

struct ModuleRec;

class TLayerWindow {
public:
    virtual float GetHPosition(unsigned long time) = 0;
    virtual void SecondsFromPosition(float x, unsigned long* time) = 0;
    // 0, or 4539 past the axis (the grid drawing walks the entries until then).
    virtual long GetHPositionInfoByIndex(long index, unsigned long* time, long* x, unsigned char* newDay) = 0;
    virtual ModuleRec* GetModule() = 0;

protected:
    ~TLayerWindow() = default;  // layers never delete their window
};
