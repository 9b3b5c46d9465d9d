// A program that exports none of the application's functions: the
// trampolines never call what they did not find, answer NULL, -1 and an
// empty symbol, and look again at every call.
#include "tests/plugins/PluginTestSupport.h"

#include "engine/PluginHost.h"

using namespace toolbox;
using namespace plugintest;

namespace {

TEST(PluginInterfaceWithoutExports, TrampolinesAnswerWithoutCallingAnything)
{
    testsupport::EnsureApplication();
    const std::string log = FreshFolder("out") + "/plugin.log";
    setenv("VANTREL_TEST_PLUGIN_LOG", log.c_str(), 1);
    setenv("VANTREL_TEST_PLUGIN_SYMBOL", "IBM", 1);
    const std::string plugins = FreshFolder("Plugins");
    InstallBundle(Fixture("Good"), plugins);
    ASSERT_EQ(LoadPluginsFromFolder(plugins, nullptr), 1);
    Event command = MakeCommandEvent('TGud');
    SendEventToEventTarget(command, GetApplicationEventTarget());
    const auto lines = Lines(log);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[2], "focus []");
    EXPECT_EQ(lines[3], "register IBM null lookups 2");
    EXPECT_EQ(lines[4], "register IBM null lookups 3");
    EXPECT_EQ(lines[5], "unregister -1");
    EXPECT_EQ(g.tickerList, nullptr);
    while (g.moduleList)
        ReleaseModule(g.moduleList);
}

}  // namespace
