/*
 * Checks that ClassIdentC equality compares both words, a default ident is null, and family
 * constants compare as FamilyIdentC pairs.
 */
#include <gtest/gtest.h>

#include "demosystem/ClassIdentC.h"
#include "demosystem/FamilyIdentC.h"

TEST(Identifiers, EqualityUsesBothWordsAndFamiliesAreDistinctTypes) {
    EXPECT_EQ(ClassIdentC(0, 0x2710), ClassIdentC(0, 0x2710));
    EXPECT_NE(ClassIdentC(0, 0x2710), ClassIdentC(1, 0x2710));
    EXPECT_TRUE(ClassIdentC().is_null());
    EXPECT_EQ(family::kEffect, FamilyIdentC(0, 0x1000000));
    EXPECT_NE(family::kImportable, family::kImageImportable);
}
