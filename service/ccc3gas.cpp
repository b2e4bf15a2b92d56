/*
 * Gives ccc3gas its defaulted destructor, its only out-of-line member.
 */
#include "ccc3gas.h"

ccc3gas::~ccc3gas() = default;
