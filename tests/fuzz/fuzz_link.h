// What the USB targets share: each run starts and ends with an emulated
// reader with nothing pending on its link.
#ifndef FUZZ_LINK_H
#define FUZZ_LINK_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "emulator.h"
#include "fakeusb.h"

// An output buffer of exactly the room an operation's contract promises,
// on the heap so that ASan sees a byte written past it.
struct Room {
    explicit Room(size_t n) : b(n) {}
    operator unsigned char *() { return b.data(); }
    operator char *() { return reinterpret_cast<char *>(b.data()); }
    operator signed char *() { return reinterpret_cast<signed char *>(b.data()); }
    std::vector<unsigned char> b;
};

// Empties the reader's link and frame log. Called at the end of a run too,
// so each run frees what it allocates: libFuzzer's leak check, a full scan,
// runs only after a run whose counts differ.
inline void FreshLink(emu::Reader &reader)
{
    emu::UsbLink &link = emu::usbLink(reader);
    link.in.clear();
    link.out.clear();
    link.pending.clear();
    reader.log.clear();
}

// A sound HID reply frame around n bytes of data: length, address, command,
// status, data, XOR. The command byte is not compared with the request's.
inline emu::Bytes SoundFrame(uint8_t status, const uint8_t *data, size_t n)
{
    const size_t len = n + 7;
    emu::Bytes f = {uint8_t(len >> 8), uint8_t(len), 0, 0, 0, status};
    f.insert(f.end(), data, data + n);
    uint8_t x = 0;
    for (uint8_t b : f)
        x ^= b;
    f.push_back(x);
    return f;
}

#endif
