// The emulated UHF reader: its own settings, its UHF module and the EPC
// Gen 2 tags in its field. See emu_uhf.cpp for the model and the "gen2"
// card kind's parameters.
#ifndef EMU_UHF_H
#define EMU_UHF_H

#include <array>
#include <set>

#include "emulator.h"

namespace emu {

// Lock areas, in the order of the Gen 2 lock payload (user first).
enum class Gen2Area { User = 0, TID = 1, EPC = 2, Access = 3, Kill = 4 };

class Gen2Tag : public Card {
public:
    Bytes reserved = Bytes(8, 0);   // kill password, access password
    Bytes epcBank;                  // CRC-16, PC, EPC (and spare words)
    Bytes tid;
    Bytes user;
    // Lock action per area: 0 writable, 1 permanently writable,
    // 2 writable in the secured state only, 3 never writable.
    std::array<int, 5> lock{{0, 0, 0, 0, 0}};
    std::set<int> permalockedBlocks;   // user memory, one block = one word
    bool killed = false;
    bool eas = false;
    bool readProtected = false;
    int rssi = 200;
    bool inventoried = true;   // false: inventories never report it

    Bytes epc() const;              // as the PC's length field says
    Bytes pc() const;
    uint32_t killPassword() const;
    uint32_t accessPassword() const;
    Bytes *bank(int b);
    void updateCrc();               // StoredCRC over PC and EPC
    std::string get(const std::string &key) const override;
};

// Makes a tag from "gen2" parameters (see emu_uhf.cpp).
std::shared_ptr<Gen2Tag> makeGen2Tag(const std::map<std::string, std::string> &params);

// One-shot faults of the UHF module, applied to its next answers (the
// reader-level faults of the core apply on top of these).
struct ModuleFault {
    enum Kind {
        ErrorPacket,    // an error packet with code `value`
        OtherCommand,   // the answer names module command `value` instead
        NotModule,      // the answer's header byte is `value` instead of 0xBB
        BadChecksum,    // checksum flipped and end mark replaced by 0x00
        LongLength,     // the length field claims `value` more parameters than sent
        Raw,            // `data` verbatim as the reply data
        Lost,           // the module carries the command out, but the reader
                        // sends nothing back (an answer lost on the way)
        Unheard,        // no tag hears the command: nothing changes and the
                        // module reports error `value`
        Dropped,        // no tag hears the command, and no answer comes back
    } kind;
    int value = 0;
    Bytes data;
    int count = 1;
    int after = 0;   // answers left untouched before it applies
};

// The UHF reader's state: reader.state<UhfState>().
struct UhfState {
    // Reader command 0xF8.
    int power = 2600;
    int minRssi = 0;
    // Module command 0xB6/0xB7; the reader forwards its own power setting.
    int modulePower = 2600;
    // Select (module commands 0x0C and 0x12).
    bool maskSet = false;
    int maskBank = 1;
    int maskPointer = 0;     // in bits
    int maskBits = 0;
    Bytes mask;
    int selectMode = 0x01;   // 0x02: access commands go to the tag the mask picks
    size_t rotation = 0;     // next tag to report in an inventory
    std::vector<ModuleFault> faults;
};

}  // namespace emu

#endif
