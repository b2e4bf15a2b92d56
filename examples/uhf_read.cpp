// Finds an EPC Gen 2 tag with libulvane and reads its user memory: open the
// UHF reader, take the EPC of one tag from an inventory, read by that EPC,
// close.
#include <cstdio>

#include "ulvane.h"

namespace {

// Address 0: whatever reader is attached answers to it.
constexpr int kAnyReader = 0;
// The inventory's EPC buffer: a length byte, then an EPC of up to 62 bytes.
constexpr int kEpcBuffer = 63;
constexpr unsigned char kUserMemory = 3;   // banks: 0 passwords, 1 EPC, 2 TID, 3 user
// Positions and lengths count bytes; tags work in 16-bit words, so both are even.
constexpr unsigned char kStart = 0;
constexpr unsigned char kLength = 16;
constexpr unsigned int kAccessPassword = 0;   // a new tag's

int fail(Ulvane &reader, const char *step, int result)
{
    // The UHF calls answer above 0 on success; 0 or a negative code on
    // failure (-1: nothing answered; minus the module's error code; -256:
    // another tag than the one named answered).
    std::fprintf(stderr, "%s failed: %d\n", step, result);
    reader.RK_USBHIDFree();
    return 1;
}

}  // namespace

int main()
{
    Ulvane reader;
    int rc = reader.RK_USBHIDInitial();
    if (rc != 1) {
        std::fprintf(stderr, "no UHF reader: %d\n", rc);
        return 1;
    }
    // One call reports at most one tag; the module takes the tags in turn.
    int tags = 0;
    int epcLength = 0;
    unsigned char epc[kEpcBuffer];
    if ((rc = reader.RK_G2_Inventory(kAnyReader, true, 0, 0, &tags, &epcLength, epc)) <= 0)
        return fail(reader, "inventory", rc);
    // The read selects the tag by its EPC, here the one the inventory found.
    int dataLength = 0;
    unsigned char data[kLength];
    if ((rc = reader.RK_G2_Read(kAnyReader, epc[0], epc + 1, kUserMemory, kStart, kLength,
                                kAccessPassword, &dataLength, data)) <= 0)
        return fail(reader, "read", rc);

    std::printf("tag");
    for (int i = 0; i < epc[0]; ++i)
        std::printf(" %02X", epc[1 + i]);
    std::printf("\nuser memory:");
    for (int i = 0; i < dataLength; ++i)
        std::printf(" %02X", data[i]);
    std::printf("\ntext: ");
    for (int i = 0; i < dataLength; ++i)
        std::putchar(data[i] >= 0x20 && data[i] < 0x7F ? data[i] : '.');
    std::printf("\n");
    reader.RK_USBHIDFree();
    return 0;
}
