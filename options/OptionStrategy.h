// The option strategy pay-off window and its model: an underlying's chain
// of one expiration month, one of ten classic strategies built from it as
// legs, the price and profit ranges that frame the diagram, the cash
// balance and the position value of the legs, and the report of the trade.
// Each 'Ostr' opens another, independent window; the object lives until
// its window closes. Not entered in the window storage registry.
#pragma once

#include "engine/HistoryAcquisition.h"
#include "foundation/MacTypes.h"
#include "options/PayoffGraphView.h"
#include "toolbox/Controls.h"
#include "toolbox/Events.h"
#include "toolbox/Windows.h"

// One leg: a record of the chain, bought (1) or sold (0), in 1 or 2 units
// of fContracts contracts.
struct StrategyLeg {
    SInt32 entry;
    SInt32 buy;
    SInt32 quantity;
};

constexpr SInt32 kStrategyLegCapacity = 10;
constexpr SInt32 kStrategyContracts = 10;
constexpr SInt32 kSharesPerContract = 100;

class OptionStrategy {
public:
    // Builds and shows the window; fWindow stays null when it cannot be made.
    OptionStrategy();
    virtual ~OptionStrategy();

    void GetData();
    void SetupDataForStrategy();
    void SetupDataBuyCalls();
    void SetupDataBuyPuts();
    void SetupDataForLongButterfly();
    void SetupDataForShortButterfly();
    void SetupDataForBuyStraddle();
    void SetupDataForSellStraddle();
    void SetupDataForBuyStrangle();
    void SetupDataForSellStrangle();
    void SetupDataForBullSpread();
    void SetupDataForBearSpread();
    // Cash balance of the legs at entry; negative for a net debit.
    float ComputeTradeCost();
    // Value of the legs with the underlying at price, day days before the
    // expiration (0: at it).
    float ComputeTradeCost(float price, long day);

    // Takes the chain as a fetch leaves it (the object owns it from now on);
    // a chain without strikes clears the legs.
    void SetChain(Ptr table);
    // The chain holds at least one strike.
    bool HasStrikes() const { return fStrikeCount > 0; }
    const GenericOptionTickRec* Record(SInt32 entry) const;

    void DrawGraph();
    void CreateHelpWindow();
    static OSStatus OptionStrategyWindowEventHandlerProc(toolbox::EventHandlerCallRef next, toolbox::Event& event,
                                                         void* userData);
    static void SliderFeedbackProc(ControlRef control, SInt16 part);
    static void (*const fSliderProc)(ControlRef control, SInt16 part);

    TGraphView* fGraph = nullptr;
    ControlRef fGraphView = nullptr;
    WindowRef fWindow = nullptr;
    WindowRef fNoDataSheet = nullptr;
    WindowRef fHelpWindow = nullptr;
    AquireOptionsQuotesRec fQuery{};
    CGContextRef fContext = nullptr;
    ControlRef fReport = nullptr;
    SInt32 fStrikeCount = 0;
    SInt32 fContracts = kStrategyContracts;
    float fXMin = 0, fXMax = 0, fYMin = 0, fYMax = 0;
    StrategyLeg fLegs[kStrategyLegCapacity]{};
    SInt32 fLegCount = 0;

private:
    enum class Base { Call, Put };
    enum class StrikeChoice { Applies, Ignored };
    enum class Margin { With, Without };
    // The last call (or put) of the examined records whose strike is below
    // the underlying price, moved by the strike choice; -1 when none.
    SInt32 FindBase(Base kind, StrikeChoice choice) const;
    // Sets the legs when every entry lies in the chain; false (no legs)
    // otherwise.
    bool SetLegs(std::initializer_list<StrategyLeg> legs);
    float Strike(int leg) const;
    void SetPercentRange(float strike, float percent);
    void SetStepRange(int referenceLeg);
    void ApplyRanges(float low, float high);
    void Report(const char* header);
    // A close that came while a download ran; carried out once it returns.
    void CloseWhenIdle();
    // The "noData" sheet over the window, made the first time.
    void ShowNoData();
    // The days slider reaches from 0 to the whole days left until the
    // expiration of the chain fetched (or, before a fetch, the next one).
    void FitDaysSliderToChain();
    void FitDaysSlider(UInt32 expiration);

    int fBusy = 0;
    bool fClosePending = false;
};

// Sets the strategy entry in gOptionWindows.
void InstallOptionStrategy();
