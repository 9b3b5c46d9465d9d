// Streams through the real media backend, from the fixture server.
#include "toolbox/Media.h"

#include "tests/support/FixtureHttpServer.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

using namespace toolbox;

namespace {

// A mono 16-bit WAV file of a 440 Hz tone.
std::string ToneWav(double seconds)
{
    // The sample count truncates, so 0.5 seconds gives 4000 samples, which become 8000 bytes of
    // data at two bytes each.
    const uint32_t rate = 8000;
    const uint32_t samples = uint32_t(seconds * rate);
    std::string data;
    for (uint32_t i = 0; i < samples; ++i) {
        // The product is evaluated left to right in double, so the unsigned index can't overflow,
        // and a peak of 8000 stays well inside the 16-bit range.
        const auto v = int16_t(8000 * std::sin(2 * M_PI * 440 * i / rate));
        // Low byte first, as WAV requires, whatever the byte order of the host.
        data += char(v & 0xFF);
        data += char((v >> 8) & 0xFF);
    }
    // Braces build the string from single characters, so zero bytes in a number are kept instead
    // of ending the string.
    auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto le16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    // The first size counts everything after its own field: 36 header bytes plus the data, or 8036
    // for half a second.
    return "RIFF" + le32(36 + uint32_t(data.size())) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(rate) +
           le32(rate * 2) + le16(2) + le16(16) + "data" + le32(uint32_t(data.size())) + data;
}

TEST(Media, OnlyWebAddressesMakeAPlayer)
{
    testsupport::EnsureApplication();
    WindowRef window = nullptr;
    ASSERT_EQ(CreateNewWindow(WindowClass::Document, Rect{40, 40, 140, 340}, &window), noErr);
    for (const char* url : {"", "file:///etc/passwd", "ftp://127.0.0.1/a.mp3", "javascript:alert(1)", "http://",
                            "/tmp/tone.wav", "rtsp://127.0.0.1/live"}) {
        // Starts as null in each round, so the second check shows that a refused address leaves no
        // player behind.
        MediaPlayerRef player = nullptr;
        EXPECT_EQ(CreateMediaPlayer(window, Rect{0, 0, 40, 300}, url, &player), paramErr) << url;
        EXPECT_EQ(player, nullptr) << url;
    }
    MediaPlayerRef player = nullptr;
    // The address is acceptable here, so the missing window alone causes the refusal.
    EXPECT_EQ(CreateMediaPlayer(nullptr, Rect{0, 0, 40, 300}, "http://127.0.0.1/a.mp3", &player), paramErr);
    DisposeWindow(window);
}

TEST(Media, TheRealBackendPlaysAShortWavFromTheFixtureServer)
{
    testsupport::EnsureApplication();
    if (const std::string reason = MediaPlaybackUnavailableReason(); !reason.empty())
        GTEST_SKIP() << reason;
    testsupport::FixtureHttpServer server;
    int requests = 0;
    const std::string wav = ToneWav(0.5);
    server.on("/tone.wav", [&](const testsupport::FixtureRequest&) {
        ++requests;
        return testsupport::FixtureResponse::Text(wav, 200, "audio/wav");
    });
    WindowRef window = nullptr;
    ASSERT_EQ(CreateNewWindow(WindowClass::Document, Rect{40, 40, 140, 340}, &window), noErr);
    MediaPlayerRef player = nullptr;
    ASSERT_EQ(CreateMediaPlayer(window, Rect{0, 0, 40, 300}, server.url("/tone.wav"), &player), noErr);
    // Waits only for the state to leave Loading; the next check then rules out Failed, printing
    // the player's own error.
    EXPECT_TRUE(testsupport::PumpUntil([&] { return GetMediaState(player) != MediaState::Loading; }, 15000));
    EXPECT_NE(GetMediaState(player), MediaState::Failed) << GetMediaError(player);
    EXPECT_GE(requests, 1);
    DisposeMediaPlayer(player);
    EXPECT_EQ(LiveMediaPlayerCount(), 0);
    DisposeWindow(window);
}

}  // namespace
