// What a live intraday chart draws, pinned: a day of minute ticks through
// the module's 'Quot' event into the whole six-band stack, every overlay
// on and every overlay off, then a digest of the 5000 x 1200 image and of
// the 'AIDt' notifications the ticks sent. The drawing paths are tuned for
// speed; these digests say that not one pixel or value moved.
//
// A digest that changes on purpose (a layer now computes something else)
// is re-recorded from the failure message, which also writes the image to
// the working folder for a look.
#include "tests/charts/ChartTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>

using charttest::At;

namespace {

// FNV-1a, 64 bits.
struct Digest {
    uint64_t value = 14695981039346656037ull;
    void Add(const void* bytes, size_t size)
    {
        const auto* p = static_cast<const unsigned char*>(bytes);
        for (size_t i = 0; i < size; ++i)
            value = (value ^ p[i]) * 1099511628211ull;
    }
};

struct Drawn {
    uint64_t image = 0;
    uint64_t notifications = 0;
    size_t notificationCount = 0;
};

class LayerStackPixels : public testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::EnsureApplication(); }
    void SetUp() override
    {
        charttest::UseFakeCalendar();
        g.now = At(2006, 3, 15, 9, 0);
    }
    void TearDown() override { charttest::CloseCharts(fCharts); }

    // 400 minute ticks of a random walk from 09:30, with open, low, high and
    // a growing day volume, into a fresh chart.
    Drawn Draw(bool everything, const char* png)
    {
        TScrollWindow* w = charttest::OpenIntradayChart("IBM", &fCharts);
        if (!w)
            return {};
        w->DrawGraphVolume = everything;
        w->DrawCandleSticks = everything;
        w->DrawBB = everything;
        w->DrawSlowMA = everything;
        w->DrawFastMA = everything;
        w->PixelsToAdvance = 4;
        w->InitGraphsWithNewValues(0);

        charttest::AIDataRecorder recorder;
        std::mt19937 prices(7);
        std::uniform_real_distribution<float> step(-0.05f, 0.05f);
        float price = 80;
        for (UInt32 n = 0; n < 400; ++n) {
            GenericTickRec tick = charttest::Tick("IBM", At(2006, 3, 15, 9, 30) + 60 * n, 0);
            price += step(prices);
            tick.price = price;
            tick.volume = 1000000 + 1000 * n;
            tick.intraQuoteOpen = price - 0.02f;
            tick.intraQuoteLow = price - 0.05f;
            tick.intraQuoteHigh = price + 0.05f;
            SendPluginSpecificEvent(w->module, w->module->pluginID, kQuoteEventKind, &tick);
        }

        Drawn drawn;
        const toolbox::BitmapContext* image = w->GetScrollableView()->GetImageRef();
        EXPECT_NE(image, nullptr);
        if (!image)
            return drawn;
        Digest pixels;
        for (int row = 0; row < image->Height(); ++row)
            for (int x = 0; x < image->Width(); ++x) {
                const uint32_t p = image->PixelAtRow(x, row);
                pixels.Add(&p, sizeof p);
            }
        drawn.image = pixels.value;
        Digest values;
        for (const charttest::AIData& d : recorder.events) {
            values.Add(&d.kind, sizeof d.kind);
            if (d.time)
                values.Add(&*d.time, sizeof *d.time);
            for (const auto& [name, v] : d.values) {
                values.Add(&name, sizeof name);
                values.Add(&v, sizeof v);
            }
        }
        drawn.notifications = values.value;
        drawn.notificationCount = recorder.events.size();
        fLastImage = image;
        fPng = png;
        return drawn;
    }

    void Explain(const Drawn& d)
    {
        if (HasFailure() && fLastImage) {
            fLastImage->WritePNG(fPng);
            std::printf("drawn: image 0x%016llx, notifications 0x%016llx (%zu), written to %s\n",
                        (unsigned long long)d.image, (unsigned long long)d.notifications, d.notificationCount,
                        fPng.c_str());
        }
    }

    std::vector<quoteMaster*> fCharts;
    const toolbox::BitmapContext* fLastImage = nullptr;
    std::string fPng;
};

TEST_F(LayerStackPixels, EveryOverlayOnAndOff)
{
    const struct {
        bool everything;
        const char* png;
        uint64_t image, notifications;
    } cases[] = {
        {true, "layer-stack-everything.png", 0x5ab2d5252a90708bull, 0x6eb711913cc1e01full},
        {false, "layer-stack-price-line.png", 0xb3371e662faa3e58ull, 0x97529117041971e6ull},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.png);
        const Drawn d = Draw(c.everything, c.png);
        EXPECT_EQ(d.image, c.image);
        EXPECT_EQ(d.notifications, c.notifications);
        EXPECT_EQ(d.notificationCount, 1557u);
        Explain(d);
    }
}

}  // namespace
