#include <gtest/gtest.h>

#include "helpers/TempDir.h"
#include "platform/DynamicLibrary.h"

using platform::DynamicLibrary;

TEST(DynamicLibrary, OpensBySymbolAndFailsCleanly) {
    DynamicLibrary libm;
    ASSERT_TRUE(libm.open("/lib/x86_64-linux-gnu/libm.so.6")) << libm.error();
    EXPECT_NE(libm.symbol("cos"), nullptr);
    EXPECT_EQ(libm.symbol("no_such_symbol_anywhere"), nullptr);
    libm.close();
    EXPECT_FALSE(libm.is_open());

    testing_helpers::TempDir dir;
    std::string junk = dir.write("junk.so", "this is not a shared object");
    DynamicLibrary bad;
    EXPECT_FALSE(bad.open(junk));
    EXPECT_FALSE(bad.error().empty());
    EXPECT_EQ(bad.symbol("cos"), nullptr);
    EXPECT_FALSE(bad.open(dir.file("missing.so")));
}
