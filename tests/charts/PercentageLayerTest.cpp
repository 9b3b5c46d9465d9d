// The percentage layer: its scale, each symbol's reference price and
// line, and the refit after 'Rst%'.
#include "charts/GraphPercentage.h"
#include "charts/QuoteObject.h"
#include "charts/ScrollWindow.h"
#include "tests/charts/ChartTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using charttest::At;

namespace {

class PercentageLayer : public testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::EnsureApplication(); }
    void SetUp() override
    {
        charttest::UseFakeCalendar();
        g.now = At(2006, 3, 15, 9, 0);
        toolbox::WindowRef ref = nullptr;
        ASSERT_EQ(toolbox::CreateWindowFromNib(kChartInterfaceFile, kChartWindowName, &ref), noErr);
        fWindow = std::make_unique<TScrollWindow>(ref, "IBM");
        auto* init = new InitGraphData("IBM", "Time", "% Price", 100, 100);
        // The starting range of -2 to 2 differs from the -3 to 3 expected later, so the tests can
        // tell that the first tick really set the scale.
        init->SetMinMax(0, 10, -2, 2);
        fLayer = static_cast<graphPercentage*>(
            fWindow->CreateNewGraphic(init, {20, 40, 420, 9900}, kGraphPercentage));
        ASSERT_NE(fLayer, nullptr);
        // Adds a second symbol by hand in slot 1, behind the layer's own "IBM" in slot 0. The
        // count must cover it for its ticks to be accepted.
        std::strcpy(fLayer->symbols[1], "MSFT");
        fLayer->symbolCount = 2;
        fLayer->SetYAdjustement(6);
    }
    void TearDown() override
    {
        // The test deletes the layer itself, so both counts are cleared before the window goes;
        // otherwise the window or its view could still reach the deleted layer. Deferred deletes
        // are flushed last, once the window has been released.
        delete fLayer;
        fWindow->layerCount = 0;
        fWindow->GetScrollableView()->graphCount = 0;
        fWindow.reset();
        testsupport::FlushDeferredDeletes();
    }
    // dayChange is in price units, not percent. The reference is price minus dayChange, so 50 with
    // -1 gives 51.
    void Send(const char* symbol, UInt32 minute, float price, float dayChange)
    {
        GenericTickRec tick = charttest::Tick(symbol, At(2006, 3, 15, 9, 30) + minute * 60, price);
        tick.dayChange = dayChange;
        fLayer->ProcessQuote(&tick, 0);
    }

    std::unique_ptr<TScrollWindow> fWindow;
    graphPercentage* fLayer = nullptr;
};

TEST_F(PercentageLayer, TheHalfRangeOfTheScale)
{
    // Half the setting, rounded down but at least 1: 5 gives 2, and both 1 and 0 give 1.
    const SInt32 cases[][2] = {{6, 3}, {5, 2}, {4, 2}, {2, 1}, {1, 1}, {0, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(PercentageHalfRange(c[0]), c[1]) << c[0];
}

TEST_F(PercentageLayer, FirstTickSetsTheScaleAndEachSymbolItsReference)
{
    Send("IBM", 0, 50.00f, -1.00f);
    EXPECT_FLOAT_EQ(fLayer->initData->yMin, -3);
    EXPECT_FLOAT_EQ(fLayer->initData->yMax, 3);
    EXPECT_EQ(fLayer->initData->horizontalLines, 20u);
    EXPECT_EQ(fLayer->height / long(fLayer->initData->horizontalLines), 20) << "grid lines 20 pixels apart";
    EXPECT_FLOAT_EQ(fLayer->referencePrice[0], 51.00f);
    // The line runs from zero, the previous close, to the first tick's change.
    EXPECT_NEAR(fLayer->previousY[0], fLayer->GetVerticalPosition(-100.0f / 51), 1e-3);
    EXPECT_NEAR(fLayer->lowestDrawn, -100.0f / 51, 1e-4);
    EXPECT_EQ(fLayer->tickCount, 1u);

    // The reference is 51 again, and 1.02 / 51 is exactly 2 percent, the new high.
    Send("IBM", 1, 52.02f, 1.02f);
    EXPECT_NEAR(fLayer->highestDrawn, 2.00f, 1e-4);
    EXPECT_FLOAT_EQ(fLayer->previousY[0], fLayer->GetVerticalPosition(fLayer->highestDrawn));
    EXPECT_EQ(fLayer->tickCount, 2u);

    // Both ticks lead to the same reference, 25 - 0.5 and 25.5 - 1, kept apart from that of IBM.
    Send("MSFT", 2, 25.0f, 0.5f);
    Send("MSFT", 3, 25.5f, 1.0f);
    EXPECT_FLOAT_EQ(fLayer->referencePrice[1], 24.5f);
    EXPECT_EQ(fLayer->tickCount, 2u) << "the second symbol's ticks leave the count";
    Send("AAPL", 4, 60.0f, 0);
    EXPECT_EQ(fLayer->referencePrice[2], 0) << "a symbol not attached is ignored";

    EXPECT_EQ(QuoteColors[1].rgb.red, 54034);
}

TEST_F(PercentageLayer, ResetRangeRefitsToTheDrawnExtremes)
{
    // Nothing drawn yet: the setting's scale.
    fLayer->ResetData(0, 1);
    fLayer->SetYAdjustement(6);
    Send("IBM", 0, 100.0f, 0);
    EXPECT_FLOAT_EQ(fLayer->initData->yMin, -3);
    EXPECT_FLOAT_EQ(fLayer->initData->yMax, 3);

    Send("IBM", 1, 98.8f, -1.2f);
    Send("IBM", 2, 102.5f, 2.5f);
    fLayer->ResetData(0, 1);
    // The refit shows on the first tick after the reset. The drawn changes ran from -1.2 to 2.5
    // percent, and 0.1 is added at each end.
    Send("IBM", 3, 101.0f, 1.0f);
    EXPECT_NEAR(fLayer->initData->yMin, -1.3f, 1e-4);
    EXPECT_NEAR(fLayer->initData->yMax, 2.6f, 1e-4);

    // Every change at or below zero still refits.
    fLayer->ResetData(0, 0);
    // The plain reset must also have dropped the old extremes, or the 2.5 from before would still
    // set the top. Only 0 and -1 remain.
    Send("IBM", 4, 100.0f, 0);
    Send("IBM", 5, 99.0f, -1.0f);
    fLayer->ResetData(0, 1);
    Send("IBM", 6, 99.5f, -0.5f);
    EXPECT_NEAR(fLayer->initData->yMin, -1.1f, 1e-4);
    EXPECT_NEAR(fLayer->initData->yMax, 0.1f, 1e-4);

    // A symbol's first tick after a reset is drawn, so it counts.
    fLayer->ResetData(0, 1);
    // Just one tick, at -0.5 percent, was drawn since the last reset. Its line starts at zero, so
    // zero is the high and the range becomes -0.6 to 0.1.
    Send("IBM", 7, 99.5f, -0.5f);
    EXPECT_NEAR(fLayer->initData->yMin, -0.6f, 1e-4);
    EXPECT_NEAR(fLayer->initData->yMax, 0.1f, 1e-4);
}

}  // namespace
