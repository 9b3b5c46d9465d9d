// Layer init records and indicator notifications.
#include "charts/GraphData.h"

#include <algorithm>
#include <cstring>

InitGraphData::InitGraphData(const char* symbol, const char* xLabel, const char* yLabel,
                             unsigned long verticalDivisions, unsigned long horizontalLines)
    : verticalDivisions(UInt32(std::min<unsigned long>(verticalDivisions, kMaxGraphVerticalDivisions))),
      horizontalLines(UInt32(std::min<unsigned long>(horizontalLines, kMaxGraphHorizontalLines))),
      xLabel(xLabel ? xLabel : ""),
      yLabel(yLabel ? yLabel : "")
{
    if (symbol)
        std::memcpy(this->symbol, symbol, strnlen(symbol, kGraphSymbolFieldSize - 1));
}

void InitGraphData::SetMinMax(float xMinIn, float xMaxIn, float yMinIn, float yMaxIn)
{
    xMin = xMinIn;
    xMax = xMaxIn;
    yMin = yMinIn;
    yMax = yMaxIn;
}

void SetAIDataSymbol(toolbox::Event& event, const char* symbol)
{
    // Bounded: a symbol shorter than 8 bytes is never read past its end.
    char bytes[kAIDataSymbolBytes] = {};
    std::memcpy(bytes, symbol, strnlen(symbol, kAIDataSymbolBytes));
    event.SetParameter(kAIDataSymbolParam, toolbox::typeChar, bytes, sizeof bytes);
}

NotificationEvent::NotificationEvent(unsigned long timeIn, const char* symbol, unsigned long kind)
    : time(UInt32(timeIn)),
      heard(toolbox::HasEventHandlerFor(toolbox::GetApplicationEventTarget(), kEventClassAIData, UInt32(kind)))
{
    // A chart sends several a tick; one that no handler takes is not built.
    if (!heard)
        return;
    event = toolbox::Event(kEventClassAIData, UInt32(kind));
    event.setTime(toolbox::GetCurrentEventTime());
    event.Set<UInt32>(kAIDataTimeParam, toolbox::typeUInt32, time);
    if (symbol)
        SetAIDataSymbol(event, symbol);
}

NotificationEvent::~NotificationEvent()
{
    // Nobody may be listening: the status is of no interest to the drawing.
    if (heard)
        toolbox::SendEventToEventTarget(event, toolbox::GetApplicationEventTarget());
}

void NotificationEvent::AddFloatParam(unsigned long name, float value)
{
    if (heard)
        event.Set<float>(FourCC(name), toolbox::typeIEEE32BitFloatingPoint, value);
}
