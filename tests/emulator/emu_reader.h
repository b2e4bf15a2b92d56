// The reader control state of an emulated reader (HF, and the part of it a
// UHF reader has): reader.state<ReaderControl>(). Tests preset it and assert
// on what the library changed.
#ifndef EMU_READER_H
#define EMU_READER_H

#include "emulator.h"

#include <array>

namespace emu {

// Baud index of each SAM slot (1 to 3), kept by the reader:
// reader.state<SamBauds>().
struct SamBauds {
    std::array<int, 4> baud{{-1, -1, -1, -1}};   // -1: never set
};

struct ReaderControl {
    uint16_t version = 0x0203;
    Bytes serial = {0x52, 0x44, 0x30, 0x30, 0x31, 0x32, 0x33, 0x34};   // "RD001234"
    Bytes number = {0x00, 0x00, 0x00, 0x01};
    int baudIndex = 1;                 // position in the baud table: 9600
    Bytes addressExtra;                // bytes 3 and 4 of the last set-address request

    Bytes buzzer;                      // last [on, off, cycle]
    int buzzerCount = 0;
    Bytes led;                         // last [index, on, off, cycle, indexOn]
    int ledCount = 0;
    Bytes display;                     // the display bytes last shown (without the count byte)

    bool rfOn = true;
    uint8_t searchMode = 'A';
    Bytes searchParam;                 // the optional second byte of 0x20, empty when not sent
    uint8_t antenna = 0;

    Bytes memory = Bytes(1024, 0xFF);  // reader memory for 0xB1 / 0xB2
    std::map<uint8_t, Bytes> params;   // 0x0F parameter store, by index
    Bytes module433 = Bytes(8, 0);
    Bytes lfCardId;                    // empty: no low-frequency card in the field

    // Pass-through 0xFB: the request's mode, time-out and parameter bytes,
    // and what the reader answers (default: the parameter bytes echoed).
    int passMode = -1, passTimeOut = -1;
    Bytes passParams;
    bool passReplySet = false;
    Reply passReply;
};

// Baud table of reader command 0x01.
constexpr int kBaudTable[] = {4800, 9600, 14400, 19200, 28800, 38400, 57600, 115200};

}  // namespace emu

#endif
