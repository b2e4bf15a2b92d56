// The contact SAM slots of the HF reader.
#ifndef CCC7SAM_H
#define CCC7SAM_H

#include "cccbase.h"

class ccc7sam : public cccbase {
public:
    ccc7sam() = default;
    ~ccc7sam() override;

    // Both fill out with the whole reply data (up to 193 bytes) and its
    // length; they return the library's result.
    int SAMReset(int samIndex, int &outLength, unsigned char *out);
    int SAMCos(int samIndex, int apduLength, const unsigned char *apdu, int &outLength,
               unsigned char *out);
};

#endif
