// UHF reader answers: the input's first byte picks a command, the second
// how many of its module answers go by untouched (a select comes first for
// the tag commands), the rest is the module packet that answers next
// (inside a sound reader frame). The reader-level commands (address,
// version, serial, number, power and threshold) get the rest as their reply
// data instead, with the second byte as the reader's status. The packet
// parser is also given the bytes directly. Every output has exactly the
// room its command promises to stay within, so a write past it is caught.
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
#include "untReader.h"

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

// The reader's next reply frame carries `data` with this status.
void ReplyWith(emu::Reader &r, uint8_t status, const emu::Bytes &data)
{
    r.faults.clear();
    r.inject({emu::Fault::Garbage, 0, SoundFrame(status, data.data(), data.size())});
}


int L, T;
const unsigned int kPassword = 0;
const int kReadLen = 8;

// The field's tag EPC, in a buffer with room for the largest.
Room Epc(emu::Reader &r)
{
    const emu::Bytes epc = r.find<emu::Gen2Tag>()->epc();
    Room room(G2_EPC_MAX);
    std::copy(epc.begin(), epc.end(), room.b.begin());
    return room;
}
int EpcLen(emu::Reader &r) { return static_cast<int>(r.find<emu::Gen2Tag>()->epc().size()); }

using Op = void (*)(emu::Reader &);

// Commands whose answer is a module packet.
const Op kModuleOps[] = {
    [](emu::Reader &) { G2_HID_Inventory(kAddress, true, 0, 0, &T, &L, Room(1 + G2_EPC_MAX)); },
    [](emu::Reader &) { G2_HID_Inventory(kAddress, false, 0, 4, &T, &L, Room(1 + G2_EPC_MAX)); },
    [](emu::Reader &r) { G2_HID_Select(kAddress, EpcLen(r), Epc(r)); },
    [](emu::Reader &) { G2_HID_DoSelect(kAddress); },
    [](emu::Reader &r) {
        G2_HID_Read(kAddress, EpcLen(r), Epc(r), G2_BANK_USER, 0, kReadLen, kPassword, &L,
                    Room(kReadLen));
    },
    [](emu::Reader &r) {
        static const unsigned char words[4] = {1, 2, 3, 4};
        G2_HID_Write(kAddress, EpcLen(r), Epc(r), G2_BANK_USER, 0, kPassword, 4, words);
    },
    [](emu::Reader &) {
        static const unsigned char epc[4] = {0x12, 0x34, 0x56, 0x78};
        G2_HID_WriteEPC(kAddress, 4, epc, kPassword);
    },
    [](emu::Reader &r) { G2_HID_KillTag(kAddress, EpcLen(r), Epc(r), 0x12345678); },
    [](emu::Reader &r) { G2_HID_SetProtected(kAddress, EpcLen(r), Epc(r), 3, 1, kPassword); },
    [](emu::Reader &r) { G2_HID_Earse(kAddress, EpcLen(r), Epc(r), G2_BANK_USER, 0, 2, kPassword); },
    [](emu::Reader &r) { G2_HID_SetReadProtectedWithEPC(kAddress, EpcLen(r), Epc(r), kPassword); },
    [](emu::Reader &) { G2_HID_SetReadProtected(kAddress, kPassword); },
    [](emu::Reader &) { G2_HID_SetUnlockReadProtected(kAddress, kPassword); },
    [](emu::Reader &) { G2_HID_TestReadProtected(kAddress, &T); },
    [](emu::Reader &r) { G2_HID_SetEASAlert(kAddress, EpcLen(r), Epc(r), kPassword, 1); },
    [](emu::Reader &) { G2_HID_TestEASAlert(kAddress, Room(G2_EAS_MAX)); },
    [](emu::Reader &r) { G2_HID_LockUser(kAddress, EpcLen(r), Epc(r), kPassword, 0); },
    [](emu::Reader &) { G2_HID_StartInventory(kAddress, 1); },
    [](emu::Reader &) { G2_HID_StopInventory(kAddress, 1); },
    [](emu::Reader &) { G2_HID_SetPower(kAddress, 2000); },
    [](emu::Reader &) { G2_HID_GetPower(kAddress); },
    [](emu::Reader &) { G2_HID_GetFirmware(kAddress, &L, Room(MODULE_ANSWER_BUF)); },
    [](emu::Reader &) {
        static const unsigned char p = 0x01;
        FROMHID_Read(kAddress, 1, &p, &L, Room(MODULE_ANSWER_BUF), 1);
    },
};
const size_t kModuleOpCount = sizeof kModuleOps / sizeof kModuleOps[0];

// Reader-level commands: their reply data is the input.
const Op kReaderOps[] = {
    [](emu::Reader &) { HID_SetReaderID_(kAddress, 1); },
    [](emu::Reader &) { HID_GetReaderID_(kAddress); },
    [](emu::Reader &) { HID_Get_ReaderVersion_(kAddress); },
    [](emu::Reader &) { HID_GetReaderSerial_(kAddress, Room(REPLY_DATA_MAX)); },
    [](emu::Reader &) { HID_GetReaderNo_(kAddress, Room(REPLY_DATA_MAX)); },
    [](emu::Reader &) { HID_Buzzer_(kAddress, 1, 1, 1); },
    [](emu::Reader &) { HID_LED_(kAddress, 1, 1, 1, 1, 1); },
    [](emu::Reader &) { HID_SetPower(kAddress, 2000); },
    [](emu::Reader &) { HID_GetPower(kAddress); },
    [](emu::Reader &) { HID_SetMinRSSI(kAddress, 10); },
    [](emu::Reader &) { HID_GetMinRSSI(kAddress); },
};
const size_t kReaderOpCount = sizeof kReaderOps / sizeof kReaderOps[0];

void RunCommand(emu::Reader &r, uint8_t pick, uint8_t second, const emu::Bytes &rest)
{
    size_t n = pick % (kModuleOpCount + kReaderOpCount + 1);
    if (n < kModuleOpCount) {
        AnswerWith(r, rest, second % 4);
        kModuleOps[n](r);
    } else if (n < kModuleOpCount + kReaderOpCount) {
        ReplyWith(r, second, rest);
        kReaderOps[n - kModuleOpCount](r);
    } else {
        unsigned char cmd = 0, sta = 0;
        std::vector<unsigned char> out(MODULE_ANSWER_BUF);
        int pl = DivideCMD(static_cast<int>(rest.size()), rest.data(), cmd, sta, out.data());
        if (pl >= 0 && pl > static_cast<int>(rest.size()) - MODULE_OVERHEAD)
            abort();
    }
    r.faults.clear();
    r.state<emu::UhfState>().faults.clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static emu::Reader *reader = OpenReader();
    if (size < 2 || size - 2 > kPacketMax)
        return 0;
    FreshLink(*reader);
    // A new tag each run: kills, locks and EPC writes stay with the old one.
    reader->clearField();
    reader->place(emu::makeGen2Tag({}));
    // An exact copy, so a read past the packet is caught.
    emu::Bytes rest(data + 2, data + size);
    RunCommand(*reader, data[0], data[1], rest);
    reader->clearField();
    FreshLink(*reader);
    return 0;
}
