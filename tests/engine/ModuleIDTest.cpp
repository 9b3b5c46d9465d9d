// Module identifiers: counted from 'Mid0' in a run and never reused. A suite
// of its own, so that its modules are the first of the process.
#include "engine/Modules.h"
#include "foundation/Globals.h"

#include <gtest/gtest.h>

namespace {

TEST(ModuleIDTest, CountedFromMid0AndNeverReused)
{
    std::vector<ModuleRec*> modules;
    for (int i = 0; i < 11; ++i)
        modules.push_back(CreateUinqueModule(0));
    EXPECT_EQ(modules[0]->pluginID, OSType('Mid0'));
    EXPECT_EQ(modules[1]->pluginID, OSType('Mid1'));
    EXPECT_EQ(modules[9]->pluginID, OSType('Mid9'));
    EXPECT_EQ(modules[10]->pluginID, OSType('Mid:'));
    // Newest first in the list.
    EXPECT_EQ(g.moduleList, modules[10]);
    EXPECT_EQ(modules[10]->next, modules[9]);
    for (ModuleRec* module : modules)
        ReleaseModule(module);
    EXPECT_EQ(g.moduleList, nullptr);
    ModuleRec* later = CreateUinqueModule('Plug');
    EXPECT_EQ(later->pluginID, OSType('Mid;'));
    EXPECT_EQ(later->moduleType, OSType('Plug'));
    ReleaseModule(later);
}

}  // namespace
