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
#include "tests/support/TestSupport.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace optionstest {

inline UInt32 At(int year, int month, int day, int hour, int minute = 0)
{
    DateTimeRec date{};
    date.year = short(year);
    date.month = short(month);
    date.day = short(day);
    date.hour = short(hour);
    date.minute = short(minute);
    return DateToSeconds(&date);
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
        static const bool sColours = (ResetGlobals(), true);
        (void)sColours;
        setenv("VANTREL_QUOTE_HOST", server.url("").c_str(), 1);
        SetSimpleDownloadTimeScale(0.02);
        g.now = At(2007, 3, 5, 16, 0);
        g.exchangeTimeOffset = 0;
        server.on("/q/os", testsupport::FixtureResponse::Text("gone", 404));
        SetOptionsTextObserver([this](const std::string& text, const Rect& box) { labels.push_back({text, box}); });
    }
    void TearDown() override
    {
        SetOptionsTextObserver(nullptr);
        WindowRef window = nullptr;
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
    bool HasLabel(const std::string& text) const
    {
        for (const Label& l : labels)
            if (l.text == text)
                return true;
        return false;
    }
    std::vector<Label> LabelsAtTop(int top) const
    {
        std::vector<Label> out;
        for (const Label& l : labels)
            if (l.box.top == top)
                out.push_back(l);
        return out;
    }

    testsupport::FixtureHttpServer server;
    std::vector<Label> labels;
};

}  // namespace optionstest
