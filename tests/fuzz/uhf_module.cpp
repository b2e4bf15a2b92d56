// UHF module packets: the input's first byte picks a module command, the
// rest is the packet the module answers with (inside a sound reader frame).
// The packet is split by the module codec and read by the command; the
// packet parser is also given the bytes directly.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "PCComm.h"
#include "emu_uhf.h"
#include "emulator.h"
#include "fakeusb.h"
#include "fuzz_link.h"
#include "unt6CHID.h"
#include "untFunction.h"

namespace {

const int kAddress = 0;
const size_t kPacketMax = REPLY_DATA_MAX;   // what one reply frame carries

emu::Reader *OpenReader()
{
    emu::Emulator &e = emu::Emulator::instance();
    e.reset();
    emu::Reader &r = e.addReader(emu::ReaderKind::UHF, kAddress);
    r.place(emu::makeGen2Tag({}));
    if (HID_OpenUSBPort_(READER_VID, UHF_READER_PID) <= 0)
        abort();
    return &r;
}

// The module's next answer (after `after` untouched ones) is `packet`.
void AnswerWith(emu::Reader &r, const emu::Bytes &packet, int after)
{
    auto &faults = r.state<emu::UhfState>().faults;
    faults.clear();
    emu::ModuleFault f{emu::ModuleFault::Raw, 0, packet, 1, after};
    faults.push_back(f);
}

void RunCommand(emu::Reader &r, uint8_t pick, const emu::Bytes &packet)
{
    // Output buffers of exactly the size each command promises to stay
    // within, so a write past it is caught.
    unsigned char out[MODULE_ANSWER_BUF];
    int len = 0, tags = 0;
    const int kReadLen = 8;
    switch (pick % 6) {
    case 0: {
        AnswerWith(r, packet, 0);
        emu::Bytes epc(1 + G2_EPC_MAX);   // [length][EPC]
        G2_HID_Inventory(kAddress, true, 0, 0, &tags, &len, epc.data());
        break;
    }
    case 1:
        AnswerWith(r, packet, 0);
        G2_HID_GetPower(kAddress);
        break;
    case 2:
        AnswerWith(r, packet, 0);
        G2_HID_GetFirmware(kAddress, &len, reinterpret_cast<char *>(out));
        break;
    case 3: {
        AnswerWith(r, packet, 0);
        emu::Bytes eas(G2_EAS_MAX);
        G2_HID_TestEASAlert(kAddress, eas.data());
        break;
    }
    case 4: {
        // Select and confirm the tag, then the read's answer is the input.
        // The answering tag's EPC comes back whole: room for the largest.
        const emu::Bytes epc = r.find<emu::Gen2Tag>()->epc();
        emu::Bytes room(G2_EPC_MAX);
        std::copy(epc.begin(), epc.end(), room.begin());
        AnswerWith(r, packet, 2);
        emu::Bytes words(kReadLen);
        G2_HID_Read(kAddress, static_cast<int>(epc.size()), room.data(), G2_BANK_USER, 0,
                    kReadLen, 0, &len, words.data());
        break;
    }
    default: {
        unsigned char cmd = 0, sta = 0;
        int pl = DivideCMD(static_cast<int>(packet.size()), packet.data(), cmd, sta, out);
        if (pl >= 0 && pl > static_cast<int>(packet.size()) - MODULE_OVERHEAD)
            abort();
        break;
    }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static emu::Reader *reader = OpenReader();
    if (size < 1 || size - 1 > kPacketMax)
        return 0;
    FreshLink(*reader);
    // An exact copy, so a read past the packet is caught.
    emu::Bytes packet(data + 1, data + size);
    RunCommand(*reader, data[0], packet);
    return 0;
}
