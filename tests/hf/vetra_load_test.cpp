// The vetra status memory as the library comes up: nothing has run yet, so
// both modes report 0. A program of its own, so no earlier exchange can
// have set them.
#include <gtest/gtest.h>

#include "holvex.h"

TEST(VetraStatusAtLoad, BothModesAreZeroBeforeAnyExchange)
{
    Holvex hv;
    EXPECT_EQ(hv.RK_Vetra_GetStatus(0), 0);
    EXPECT_EQ(hv.RK_Vetra_GetStatus(1), 0);
    EXPECT_EQ(hv.RK_Vetra_GetStatus(7), 0);
}
