// ISO 14443 A layer of the emulated HF reader: what every Type A card
// shares (UID, ATQA, SAK, activation state) and the reader's Mifare key
// store. The reader commands that request, anticollide, select and halt
// (0x22 to 0x26, 0x38 to 0x3A) live in emu_mifare.cpp and work on every
// TypeACard in the field, whatever its family.
#ifndef EMU_TYPEA_H
#define EMU_TYPEA_H

#include "emulator.h"

#include <array>
#include <map>
#include <string>

namespace emu {

class TypeACard : public Card {
public:
    enum class State { Idle, Ready, Active, Halted };

    Bytes uid;              // 4, 7 or 10 bytes, as the card sends them
    uint16_t atqa = 0x0004; // sent low byte first
    uint8_t sak = 0x08;
    State state = State::Idle;

    // The card leaves the active state (request, halt, another card
    // selected, failed authentication): drop whatever the session held.
    virtual void endSession() {}

    // Reads uid=, atqa=, sak= (hex) from placement parameters.
    void applyTypeAParams(const std::map<std::string, std::string> &p);
    std::string stateName() const;
};

// The card the reader has selected (state Active), or null.
TypeACard *selectedTypeA(Reader &r);
// Makes `c` the one active card; any other active card goes back to idle.
void activateTypeA(Reader &r, TypeACard &c);

// Keys the reader keeps for authentication by index (reader command 0x37).
struct MifareKeyStore {
    static constexpr int kSlots = 32;
    std::map<int, std::array<uint8_t, 6>> keys;
};

// Status bytes of the Type A families.
enum : uint8_t {
    TA_ST_OK = 0x00,
    TA_ST_NO_CARD = 0x01,      // no card, or none in the state the command needs
    TA_ST_REFUSED = 0x02,      // the card refused (authentication, access, format)
    TA_ST_BAD_REQUEST = 0x03,  // malformed request data
};

}  // namespace emu

#endif
