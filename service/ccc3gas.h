// Held by the executor beside the other card objects; no command uses it.
#ifndef CCC3GAS_H
#define CCC3GAS_H

#include "cccbase.h"

class ccc3gas : public cccbase {
public:
    ccc3gas() = default;
    ~ccc3gas() override;
};

#endif
