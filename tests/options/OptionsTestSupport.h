// Helpers of the option window suites: a quote service on the fixture
// server, a clean registry and log folder per test, fields and labels.
#pragma once

#include "foundation/ControlUtils.h"
#include "foundation/DateTexts.h"
#include "foundation/Globals.h"
#include "foundation/HTTPGetter.h"
#include "foundation/WindowStorage.h"
#include "options/QuartzPrimitives.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/FixtureHttpServer.h"
#include "tests/support/TestDates.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace optionstest {

using testsupport::At;

// One strike of a fixture chain page.
struct StrikeQuote {
    // Tests can brace-initialise this in member order, so a sixth value is the open interest and a
    // seventh the volume, although the page prints volume first.
    float strike;
    float callBid, callAsk, putBid, putAsk;
    UInt32 openInterest = 100;
    UInt32 volume = 10;
};

// An option page in the quote service's layout, quoted at 3:45pm ET, for
// the expiration given ("Fri, Mar 16, 2007"); option symbols are the
// prefix, 'C' or 'P' and the strike in tenths, then ".X".
inline std::string ChainPage(float underlying, const std::vector<StrikeQuote>& strikes,
                             const char* expiring = "Fri, Mar 16, 2007", const std::string& prefix = "MQ")
{
    std::string page = "<html><body><h1>Options</h1>\n<p><small>At 3:45pm ET</small></p>\n<p>Company <big><b>";
    char text[512];
    // snprintf cuts at the buffer's size, so a very long expiration text would lose the closing
    // tags after it.
    std::snprintf(text, sizeof text, "%.2f</b></big></p>\n<table><tr><td>View By Expiration: Expiring %s</td></tr>"
                  "</table>\n<table>\n", underlying, expiring);
    page += text;
    for (const StrikeQuote& q : strikes) {
        // Adding 0.5 before the cut to int rounds to the nearest tenth, so a product just under a
        // whole number is not one too low: 42.5 gives 425 and, with the default prefix, the call
        // symbol MQC425.X.
        const int tenths = int(q.strike * 10 + 0.5f);
        // Builds one side's cells. The last price is not given but is the middle of the quotes:
        // bid 1.20 and ask 1.40 show 1.30.
        auto side = [&](char kind, float bid, float ask) {
            char cell[400];
            std::snprintf(cell, sizeof cell,
                          "<td class=\"sym\"><a href=\"/q?s=%s%c%d.X\">%s%c%d.X</a></td><td><b>%.2f</b></td>"
                          "<td><span style=\"color:#008800\">0.05</span></td><td class=\"b\">%.2f</td>"
                          "<td class=\"a\">%.2f</td><td class=\"v\">%u</td><td class=\"oi\">%u</td>",
                          prefix.c_str(), kind, tenths, prefix.c_str(), kind, tenths, (bid + ask) / 2, bid, ask,
                          unsigned(q.volume), unsigned(q.openInterest));
            return std::string(cell);
        };
        // The buffer can be used again because its header text has already been copied into the
        // page.
        std::snprintf(text, sizeof text, "<td class=\"k\"><a href=\"/q/op?s=X&amp;k=%.6f\"><b>%.2f</b></a></td>",
                      q.strike, q.strike);
        page += "<tr>" + side('C', q.callBid, q.callAsk) + text + "<tr>" + side('P', q.putBid, q.putAsk) +
                "</tr>\n";
    }
    return page + "</table></body></html>";
}

struct Label {
    std::string text;
    Rect box;
};

class OptionsWindowTest : public enginetest::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        testsupport::EnsureApplication();
        // A static initialiser runs once per process, so this reset happens before the first test
        // only.
        static const bool sColours = (ResetGlobals(), true);
        (void)sColours;
        setenv("VANTREL_QUOTE_HOST", server.url("").c_str(), 1);
        SetSimpleDownloadTimeScale(0.02);
        g.now = At(2007, 3, 5, 16, 0);
        g.exchangeTimeOffset = 0;
        server.on("/q/os", testsupport::FixtureResponse::Text("gone", 404));
        // The observer holds this fixture's address, so TearDown must remove it before the fixture
        // is destroyed.
        SetOptionsTextObserver([this](const std::string& text, const Rect& box) { labels.push_back({text, box}); });
    }
    void TearDown() override
    {
        // Removed first, so that closing the windows below adds no labels.
        SetOptionsTextObserver(nullptr);
        WindowRef window = nullptr;
        // The comma discards the lookup's result and tests the window it stored. The loop ends
        // only when none is found, so each close must take its window out of the lookup.
        for (OSType type : {OSType('Optn'), OSType('Pain')})
            while (GetWindowOfType(type, &window, nullptr), window)
                SendWindowCloseEvent(window);
        testsupport::FlushDeferredDeletes();
        SetSimpleDownloadTimeScale(1);
        unsetenv("VANTREL_QUOTE_HOST");
        EngineTest::TearDown();
    }

    std::string Text(WindowRef window, OSType signature, SInt32 id)
    {
        return GetControlCFString(window, signature, id);
    }
    // Matches the whole text, among everything recorded since SetUp unless the test clears the
    // list.
    bool HasLabel(const std::string& text) const
    {
        for (const Label& l : labels)
            if (l.text == text)
                return true;
        return false;
    }
    // Keeps drawing order, and the top must match exactly.
    std::vector<Label> LabelsAtTop(int top) const
    {
        std::vector<Label> out;
        for (const Label& l : labels)
            if (l.box.top == top)
                out.push_back(l);
        return out;
    }

    testsupport::FixtureHttpServer server;
    // Grows with every observed text, so a redraw adds its labels again.
    std::vector<Label> labels;
};

}  // namespace optionstest
