#include <gtest/gtest.h>

#include <cstring>

#include "demosystem/ClassDescC.h"
#include "platform/DynamicLibrary.h"
#include "demosystem/PluginEntry.h"

// The entry points are found by their mangled names in the running program, as the
// player's own library interface looks them up, and describe the one built-in driver.
TEST(DriverExports, FoundInTheRunningProgramByTheirMangledNames) {
    platform::DynamicLibrary self;
    ASSERT_TRUE(self.open_self()) << self.error();
    auto count = reinterpret_cast<int (*)()>(self.symbol("_Z19get_classdesc_countv"));
    auto version = reinterpret_cast<int (*)()>(self.symbol("_Z15get_api_versionv"));
    auto name = reinterpret_cast<char* (*)()>(self.symbol("_Z12get_dll_namev"));
    auto desc = reinterpret_cast<PluginClass::ClassDescC* (*)(int)>(self.symbol("_Z13get_classdesci"));
    ASSERT_TRUE(count && version && name && desc);
    EXPECT_EQ(count, &get_classdesc_count);
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(version(), 7);
    EXPECT_NE(std::strstr(name(), "OpenGL Device Driver"), nullptr);
    EXPECT_NE(std::strstr(name(), "halcyrne"), nullptr);
    EXPECT_NE(std::strstr(name(), "Copyright"), nullptr);
    ASSERT_NE(desc(0), nullptr);
    EXPECT_STREQ(desc(0)->get_name(), "OpenGL Device Driver");
    EXPECT_EQ(desc(0)->class_ident(), ClassIdentC(0, 0x2710));
    EXPECT_EQ(desc(1), nullptr);
    EXPECT_EQ(desc(-1), nullptr);
}
