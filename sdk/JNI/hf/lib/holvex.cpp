// Holvex members: each forwards to one internal operation.
#include "holvex.h"

static int GetVersion_()
{
    return 7;
}

Holvex::Holvex() {}

int Holvex::RK_GetDLLVersion()
{
    return GetVersion_();
}
