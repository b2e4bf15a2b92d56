/*
 * Forwards SAM reset and APDU exchange to the HF library, addressing the reader by the readerID
 * the base class learned.
 */
#include "ccc7sam.h"

ccc7sam::~ccc7sam() = default;

int ccc7sam::SAMReset(int samIndex, int &outLength, unsigned char *out)
{
    return holvexApi.RK_SAM_Reset(readerID, samIndex, &outLength, out);
}

int ccc7sam::SAMCos(int samIndex, int apduLength, const unsigned char *apdu, int &outLength,
                    unsigned char *out)
{
    return holvexApi.RK_SAM_COS(readerID, samIndex, apduLength, apdu, &outLength, out);
}
