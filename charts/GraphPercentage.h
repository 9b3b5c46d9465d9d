// The percentage layer of the multi-symbol chart: for every symbol the
// change of its price in percent from its previous close, one line per
// symbol in its own colour on one shared scale.
#pragma once

#include "charts/GraphicObject.h"

#include <string>

class graphPercentage : public graphicObject {
public:
    graphPercentage(mRect rect, toolbox::DrawContext* context, unsigned long imageWidth, unsigned long imageHeight,
                    TLayerWindow* window);

    void DrawBackgroundData() override;
    void DrawSelf(GenericTickRec* tick, short symbolIndex) override;
    void drawAxis() override;
    void DrawFeebackGrid() override;
    void ProcessQuote(GenericTickRec* tick, short symbolIndex) override;
    void InitDataForRealTime() override;
    void initFeedbackGrid(InitGraphData* init) override;

    // Per symbol: its previous close; 0 while not known.
    float referencePrice[kMaxGraphSymbols] = {};

private:
    void ClearSymbols();
};

// The half-range of the scale for a PercentForY setting: never below 1.
SInt32 PercentageHalfRange(SInt32 percentForY);
// The label of grid line `index` of `lines` on the scale yMin..yMax: "-3.00".
std::string PercentageGridLabel(float yMin, float yMax, long index, long lines);
