// One instance per user: a later start hands its paths over the local socket
// to the listening instance, which gets them on its main loop. The later
// start runs on a thread of its own here, as it would in its own process.
#include "tests/support/TestSupport.h"
#include "toolbox/Files.h"
#include "toolbox/SingleInstance.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace toolbox;
namespace fs = std::filesystem;

namespace {

class SingleInstance : public testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::EnsureApplication(); }
    void SetUp() override { fKey = std::string(std::getenv("HOME")) + "/instance-" + testing::UnitTest::GetInstance()->current_test_info()->name(); }
    void TearDown() override { StopListeningForOtherInstances(); }

    // Sends from another thread while this one runs the event loop.
    OSStatus SendWhilePumping(const std::vector<std::string>& paths)
    {
        std::optional<OSStatus> result;
        std::thread later([&] { result = SendPathsToRunningInstance(fKey, paths, 3000); });
        testsupport::PumpUntil([&] { return result.has_value(); }, 5000);
        later.join();
        return result.value_or(kNetworkTimeOutErr);
    }

    std::string fKey;
};

}  // namespace

TEST_F(SingleInstance, ALaterStartHandsItsPathsToTheRunningOne)
{
    std::vector<std::vector<std::string>> received;
    ASSERT_EQ(ListenForOtherInstances(fKey, [&](const std::vector<std::string>& paths) { received.push_back(paths); }),
              noErr);
    EXPECT_TRUE(IsListeningForOtherInstances());

    const std::string cwd = fs::current_path().string();
    ASSERT_EQ(SendWhilePumping({"/tmp/One Portfolio.folio", "relative/AAPL.log"}), noErr);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return received.size() == 1; }));
    EXPECT_EQ(received[0], (std::vector<std::string>{"/tmp/One Portfolio.folio", cwd + "/relative/AAPL.log"}));

    // A start with nothing to open still finds the running one.
    ASSERT_EQ(SendWhilePumping({}), noErr);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return received.size() == 2; }));
    EXPECT_TRUE(received[1].empty());
}

TEST_F(SingleInstance, WithoutARunningInstanceTheStartGoesOnAlone)
{
    EXPECT_EQ(SendPathsToRunningInstance(fKey, {"/tmp/x.log"}, 500), fnfErr);

    // Once the running one stops, its socket is gone.
    ASSERT_EQ(ListenForOtherInstances(fKey, [](const std::vector<std::string>&) {}), noErr);
    const std::string socket = SingleInstanceSocketPath(fKey);
    EXPECT_TRUE(ItemExists(socket));
    StopListeningForOtherInstances();
    EXPECT_FALSE(ItemExists(socket));
    EXPECT_EQ(SendPathsToRunningInstance(fKey, {"/tmp/x.log"}, 500), fnfErr);
}

TEST_F(SingleInstance, SocketsArePerUserAndKeyAndRefuseWhatIsNotThisUsersSocket)
{
    const std::string mine = SingleInstanceSocketPath(fKey);
    EXPECT_NE(mine, SingleInstanceSocketPath(fKey + "-other"));
    EXPECT_EQ(mine, SingleInstanceSocketPath(fKey));
    EXPECT_LT(mine.size(), 100u);  // within the limit of a socket's address

    // A plain file in the socket's place is nobody's instance: neither side
    // uses it, and it is left alone.
    ASSERT_EQ(CreateFile(mine), noErr);
    EXPECT_EQ(SendPathsToRunningInstance(fKey, {}, 500), permErr);
    EXPECT_EQ(ListenForOtherInstances(fKey, [](const std::vector<std::string>&) {}), permErr);
    EXPECT_TRUE(ItemExists(mine));
    DeleteItem(mine);
}

TEST_F(SingleInstance, OverlongListsAndPathsAreRefusedBeforeSending)
{
    ASSERT_EQ(ListenForOtherInstances(fKey, [](const std::vector<std::string>&) { ADD_FAILURE(); }), noErr);
    EXPECT_EQ(SendPathsToRunningInstance(fKey, std::vector<std::string>(kMaxHandedPaths + 1, "/tmp/a.log")), paramErr);
    EXPECT_EQ(SendPathsToRunningInstance(fKey, {"/" + std::string(kMaxPathLength, 'a')}), bdNamErr);
    EXPECT_EQ(SendPathsToRunningInstance(fKey, {std::string("/tmp/a\0b", 8)}), bdNamErr);
    testsupport::PumpFor(50);
}
