// What the USB targets share: each run starts from an emulated reader with
// nothing pending on its link.
#ifndef FUZZ_LINK_H
#define FUZZ_LINK_H

#include "emulator.h"
#include "fakeusb.h"

// Empties the reader's link and frame log. Each run frees what it
// allocates, so libFuzzer's leak check (run when the counts differ) stays
// out of the loop.
inline void FreshLink(emu::Reader &reader)
{
    emu::UsbLink &link = emu::usbLink(reader);
    link.in.clear();
    link.out.clear();
    link.pending.clear();
    reader.log.clear();
}

#endif
