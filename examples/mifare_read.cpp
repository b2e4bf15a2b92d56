// Reads block 4 of a Mifare Classic card with libholvex: open the reader,
// find and select the card, authenticate with key A, read, close.
#include <cstdio>

#include "holvex.h"

namespace {

// Address 0: whatever reader is attached answers to it, its own address
// notwithstanding.
constexpr int kAnyReader = 0;
constexpr unsigned char kAllCards = 0x52;   // 0x26 would find idle cards only
constexpr unsigned char kKeyA = 0x60;       // 0x61 for key B
constexpr int kBlock = 4;
const unsigned char kTransportKey[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

int fail(Holvex &reader, const char *step, int result)
{
    // -1: nothing answered (no reader, or no reply); -3: the reader refused
    // the card command (no card, wrong key, ...).
    std::fprintf(stderr, "%s failed: %d\n", step, result);
    reader.RK_USBHIDFree();
    return 1;
}

}  // namespace

int main()
{
    Holvex reader;
    int rc = reader.RK_USBHIDInitial();
    if (rc != 1) {
        std::fprintf(stderr, "no reader: %d\n", rc);
        return 1;
    }
    unsigned short cardType = 0;
    if ((rc = reader.RK_RequestCard(kAnyReader, kAllCards, &cardType)) != 1)
        return fail(reader, "request", rc);
    // A reply carries at most 193 bytes of data; the UID is 4, 7 or 10 of them.
    unsigned char uidLength = 0;
    unsigned char uid[193];
    if ((rc = reader.RK_AntiCollide(kAnyReader, &uidLength, uid)) != 1)
        return fail(reader, "anticollision", rc);
    if ((rc = reader.RK_CardSelect(kAnyReader, static_cast<signed char>(uidLength), uid)) != 1)
        return fail(reader, "select", rc);
    if ((rc = reader.RK_KeyAuthorization(kAnyReader, kKeyA, kBlock, kTransportKey)) != 1)
        return fail(reader, "authentication", rc);
    unsigned char block[16];
    if ((rc = reader.RK_ReadaBlock(kAnyReader, kBlock, sizeof block, block)) != 1)
        return fail(reader, "read", rc);

    std::printf("card");
    for (int i = 0; i < uidLength; ++i)
        std::printf(" %02X", uid[i]);
    std::printf("\nblock %d:", kBlock);
    for (unsigned char byte : block)
        std::printf(" %02X", byte);
    std::printf("\ntext: ");
    for (unsigned char byte : block)
        std::putchar(byte >= 0x20 && byte < 0x7F ? byte : '.');
    std::printf("\n");
    reader.RK_USBHIDFree();
    return 0;
}
