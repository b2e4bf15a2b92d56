// Addresses, counts and one-byte settings that the wire carries in fewer
// bits than the caller's argument, and writes of nothing, are refused
// before anything is sent: no frame reaches the reader, the operation
// returns its failure code, and the card's trailer, lock and configuration
// areas keep their bytes. Each card is put in the state in
// which the cut value would have been written (selected, authenticated,
// unlocked), so a wrap would show on the card.
#include "emu_reader.h"
#include "hf_fixture.h"
#include "untM1Trailer.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <string>
#include <vector>

namespace {

using emu::Emulator;
using hftest::kAddress;

// Six FF bytes: the key classic() authenticates with, and the key passed to the key-store and
// authentication rows.
const unsigned char kFF6[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
// Matches the "uid" 0a0b0c0d given to the Topaz card in setUp, so the Topaz rows address the
// placed tag.
const unsigned char kTopazUid[4] = {0x0a, 0x0b, 0x0c, 0x0d};
// The iso15693 card's "uid" E004010012345678 in reversed byte order: 78 56 34 12 00 01 04 E0.
const unsigned char kIso15693Uid[8] = {0x78, 0x56, 0x34, 0x12, 0x00, 0x01, 0x04, 0xE0};
// Blocks 8 to 10 of 0xA5 and trailer 11 with the transport access bytes and
// keys other than the card's own, so that the trailer shows the write.
const unsigned char kTransportSector2[64] = {
    0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5,
    0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5,
    0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5,
    0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xFF, 0x07, 0x80, 0x69, 0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5};

// One value per starting state that setUp builds. Reader places no card, so setUp returns nullptr
// and only the reader.* guards apply to it.
enum class Scene { Classic, ClassicSector1, ClassicSector2, Classic4kSector32, Ultralight, Ntag213, Sr176, Sri512, Topaz, Sle4442, MfPlus, MfPlusLevel1, Vetra, CpuCard, Sam, Iso15693, Reader };

// One refusal: the call, the failure code it must return without sending anything, and what on the
// card or reader must keep its bytes.
struct Row {
    const char *name;
    Scene scene;
    std::function<int(Holvex &)> call;
    // -1 for most calls. The vetra user-file calls return -2.
    int result;
    // The card area a wrapped value would have landed on ("" when the row
    // only checks that nothing was sent); "reader.address", "reader.baud",
    // "reader.searchMode" and "reader.sam1.baud" are the reader's own.
    const char *guard;
    // Where the reader listens: an address row puts it where the cut
    // address would have reached it.
    int readerAt = kAddress;
};

// Fixture whose setUp puts one card in a ready state. snapshot reads back either that card's area
// or a reader setting, so each row can compare the same value before and after its call.
class OutOfRange : public hftest::HfReader {
protected:
    emu::Card *place(const std::string &kind, const std::map<std::string, std::string> &params = {})
    {
        // An unregistered kind fails the row through EXPECT_NE and returns nullptr. The guard
        // snapshot then reads "" and the loop's ASSERT stops that row.
        auto card = Emulator::makeCard(kind, params);
        EXPECT_NE(card, nullptr) << kind;
        if (card)
            reader->place(card);
        return card.get();
    }
    void activateSt()
    {
        // ST tags are reached only after switching the search mode to 'B' and activating the chip.
        // Both steps must return 1 before any SR176 or SRI call.
        ASSERT_EQ(hv.RK_SearchCardMode(kAddress, 'B'), 1);
        unsigned char chip = 0;
        ASSERT_EQ(hv.RK_ST_Active(kAddress, &chip), 1);
    }
    // A Mifare Classic card, authenticated for the sector of `block`.
    emu::Card *classic(const std::string &kind, int block)
    {
        // The card is selected and then authenticated with command 0x60 and the six-FF key for the
        // sector holding block. A wrapped block number in that sector would otherwise pass
        // authentication and be written.
        emu::Card *card = place(kind, {{"uid", "CAFE0102"}});
        selectTypeA();
        EXPECT_EQ(hv.RK_KeyAuthorization(kAddress, 0x60, block, kFF6), 1);
        return card;
    }
    // Puts the scene's card in the field, ready for the writes it takes.
    emu::Card *setUp(Scene s)
    {
        // The address is reset first so one row's readerAt does not carry over. clearField removes
        // the previous row's card, so each row gets a fresh card with default contents.
        reader->address = kAddress;
        reader->clearField();
        emu::Card *card = nullptr;
        switch (s) {
        case Scene::Classic:
            // Sector 0 covers blocks 0 to 3, with trailer 3. That is where 259 and -253 would
            // land, and also blocks 1 and 2 for the rows that would cut to 257 and 258.
            card = classic("mifare1k", 0);
            break;
        case Scene::ClassicSector1:
            // Sector 1, blocks 4 to 7: the target of the rows whose reader address would be cut to
            // 1 or 65535.
            card = classic("mifare1k", 4);
            break;
        case Scene::ClassicSector2:
            // Sector 2, blocks 8 to 11, whose trailer 11 the trailer rows try to overwrite.
            card = classic("mifare1k", 8);
            break;
        case Scene::Classic4kSector32:   // blocks 128 to 143, trailer 143
            card = classic("mifare4k", 128);
            break;
        case Scene::Ultralight:
            // Selected, so a wrapped page number would reach the lock page 2.
            card = place("ultralight", {{"uid", "04112233445566"}});
            selectTypeA();
            break;
        case Scene::Ntag213:
            card = place("ntag213");
            selectTypeA();
            break;
        case Scene::Sr176:
            // SR176 and SRI512 both need ST activation before their block commands are answered.
            card = place("sr176");
            activateSt();
            break;
        case Scene::Sri512:
            card = place("sri512");
            activateSt();
            break;
        case Scene::Topaz:
            // The Topaz rows pass the UID themselves, so the card is only placed.
            card = place("topaz", {{"uid", "0a0b0c0d"}});
            break;
        case Scene::Sle4442:
            // Unlocked, so a write that reached the card would change main or protection memory.
            card = place("sle4442", {{"unlocked", "1"}});
            break;
        case Scene::MfPlus:
            // Only placed, not selected. These rows check just that no frame goes out.
            card = place("mfplus");
            break;
        case Scene::MfPlusLevel1:   // switch keys FF x 16: a cut level would switch
            card = place("mfplus", {{"level", "1"}});
            selectTypeA();
            break;
        case Scene::Vetra:
            card = place("vetra");
            break;
        case Scene::CpuCard:
            card = place("typeacpu");
            break;
        case Scene::Sam: {   // a module in slot 1, powered, so that PPS reaches it; baud 2
            // Slot 1 is reset and set to baud index 2, then PPS 2 with 1. The stored baud
            // therefore differs from the 3 that 259 would cut to and the 80 hex that 9600 would
            // cut to.
            card = place("sam", {{"slot", "1"}});
            int len = 0;
            unsigned char atr[256];
            EXPECT_EQ(hv.RK_SAM_Reset(kAddress, 1, &len, atr), 1);
            EXPECT_EQ(hv.RK_SAM_ResetBaud(kAddress, 1, 2), 1);
            EXPECT_EQ(hv.RK_SAM_PPSBaudEx(kAddress, 1, 2, 1), 1);
            break;
        }
        case Scene::Iso15693:
            // 28 blocks of 4 bytes, so block 1, the target of the zero-byte rows, exists.
            card = place("iso15693", {{"uid", "E004010012345678"}, {"blocks", "28"}, {"blocksize", "4"}});
            break;
        case Scene::Reader:
            break;
        }
        return card;
    }
    std::string snapshot(const emu::Card *card, const std::string &guard) const
    {
        // Reader guards read the emulated reader's own state. Any other guard is a key of the
        // card's store. With no card this returns "", which the loop rejects as an unknown area.
        if (guard == "reader.address")
            return std::to_string(reader->address);
        if (guard == "reader.baud")
            return std::to_string(reader->state<emu::ReaderControl>().baudIndex);
        if (guard == "reader.searchMode")
            return std::to_string(reader->state<emu::ReaderControl>().searchMode);
        // Index 1 is the slot that the Sam scene reset and set to baud 2.
        if (guard == "reader.sam1.baud")
            return std::to_string(reader->state<emu::SamBauds>().baud[1]);
        return card ? card->get(guard) : "";
    }
};

TEST_F(OutOfRange, RefusedWithNothingSentAndNothingChanged)
{
    // buf is larger than any read asked for here. Its contents are never checked, since no row may
    // get a reply.
    unsigned char buf[512];
    int len = 0;
    // Outputs are typed as each API wants them. Their values are never compared.
    unsigned char len8 = 0, s1 = 0, s2 = 0;
    signed char slen8 = 0;
    unsigned short atqa = 0;
    short slen = 0;
    unsigned short sw = 0;
    const unsigned char zeros[16] = {0};
    const unsigned char ones[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // 256 bytes of A5 serve as the payload for any write, long enough for the longest count a row
    // passes.
    std::vector<unsigned char> data(256, 0xA5);
    const unsigned char *d = data.data();
    // Four zero blocks, for the multi-block write across trailer 11.
    const std::vector<unsigned char> zeros64(64, 0);
    const unsigned char *z64 = zeros64.data();

    // Each value is one its frame field cannot carry. Its low byte or low 16 bits would reach a
    // real target: 259 is 103 hex, cut to block 3, the trailer of sector 0. -253 is FFFFFF03, also
    // 3. 257 cuts to 1 and 258 to 2. INT_MIN + 4 cuts to 4. 0x19000 cuts to 9000 and 0x14000 to
    // 4000. Search mode 0x141 cuts to 41, which is 'A'. Reader address 65537 cuts to 1, -1 to
    // FFFF, and 65536 to 0.
    const std::vector<Row> rows = {
        // Mifare Classic: block numbers and runs of blocks are one byte.
        {"write block 259 (trailer 3)", Scene::Classic, [&](Holvex &h) { return h.RK_WriteaBlock(kAddress, 259, 16, zeros); }, -1, "block.3"},
        {"write block -253", Scene::Classic, [&](Holvex &h) { return h.RK_WriteaBlock(kAddress, -253, 16, zeros); }, -1, "block.3"},
        {"read block 260", Scene::Classic, [&](Holvex &h) { return h.RK_ReadaBlock(kAddress, 260, 16, buf); }, -1, ""},
        {"value init 257", Scene::Classic, [&](Holvex &h) { return h.RK_Purse_Initial(kAddress, 257, 0); }, -1, "block.1"},
        {"value read 257", Scene::Classic, [&](Holvex &h) { return h.RK_Purse_Read(kAddress, 257, &len); }, -1, ""},
        {"decrement 258", Scene::Classic, [&](Holvex &h) { return h.RK_Purse_Decrease(kAddress, 258, 1); }, -1, ""},
        {"increment 258", Scene::Classic, [&](Holvex &h) { return h.RK_Purse_Charge(kAddress, 258, 1); }, -1, ""},
        {"restore 257", Scene::Classic, [&](Holvex &h) { return h.RK_Restore(kAddress, 257); }, -1, ""},
        {"transfer 259", Scene::Classic, [&](Holvex &h) { return h.RK_Transfer(kAddress, 259); }, -1, ""},
        {"authenticate block 256", Scene::Classic, [&](Holvex &h) { return h.RK_KeyAuthorization(kAddress, 0x60, 256, kFF6); }, -1, ""},
        {"authenticate stored key, block 256", Scene::Classic, [&](Holvex &h) { return h.RK_KeyDown_Authorization(kAddress, 0x60, 256, 0); }, -1, ""},
        {"key store index 256", Scene::Classic, [&](Holvex &h) { return h.RK_DownLoadKey(kAddress, 256, kFF6); }, -1, ""},
        {"multi write 255, 2 blocks", Scene::Classic, [&](Holvex &h) { return h.RK_WriteM1MultiBlock(kAddress, 255, 2, 32, d); }, -1, ""},
        {"multi write start 259", Scene::Classic, [&](Holvex &h) { return h.RK_WriteM1MultiBlock(kAddress, 259, 1, 16, d); }, -1, "block.3"},
        {"multi read 250, 7 blocks", Scene::Classic, [&](Holvex &h) { return h.RK_ReadM1MultiBlock(kAddress, 250, 7, &len, buf); }, -1, ""},
        {"multi read start 256, no blocks", Scene::Classic, [&](Holvex &h) { return h.RK_ReadM1MultiBlock(kAddress, 256, 0, &len, buf); }, -1, ""},
        // Ultralight pages.
        {"Ultralight write 258 (lock page 2)", Scene::Ultralight, [&](Holvex &h) { return h.RK_UltraLightWrite(kAddress, 258, ones); }, -1, "page.2"},
        {"Ultralight read 256", Scene::Ultralight, [&](Holvex &h) { return h.RK_UltraLightRead(kAddress, 256, buf); }, -1, ""},
        // NTAG pages.
        {"NTAG write 258 (static lock)", Scene::Ntag213, [&](Holvex &h) { return h.RK_NTag_Write(kAddress, 258, ones); }, -1, "page.2"},
        {"NTAG compatible write 259 (CC)", Scene::Ntag213, [&](Holvex &h) { return h.RK_NTag_CompatibleWrite(kAddress, 259, ones); }, -1, "page.3"},
        {"NTAG write -1", Scene::Ntag213, [&](Holvex &h) { return h.RK_NTag_Write(kAddress, -1, ones); }, -1, ""},
        {"NTAG read 256", Scene::Ntag213, [&](Holvex &h) { return h.RK_NTag_Read(kAddress, 256, &len, buf); }, -1, ""},
        {"NTAG fast read 240 to 260", Scene::Ntag213, [&](Holvex &h) { return h.RK_NTag_FastRead(kAddress, 240, 260, &len, buf); }, -1, ""},
        {"NTAG fast read across the int range", Scene::Ntag213, [&](Holvex &h) { return h.RK_NTag_FastRead(kAddress, INT_MIN + 4, 7, &len, buf); }, -1, ""},
        // ISO 14443 B and ST tags.
        {"SR176 write 260", Scene::Sr176, [&](Holvex &h) { return h.RK_SR176_Write(kAddress, 260, ones); }, -1, "block.4"},
        {"SR176 read 260", Scene::Sr176, [&](Holvex &h) { return h.RK_SR176_Read(kAddress, 260, buf); }, -1, ""},
        {"SR176 multi write 255, 6 blocks", Scene::Sr176, [&](Holvex &h) { return h.RK_SR176_WriteMulti(kAddress, 255, 6, 12, d); }, -1, ""},
        {"SRI write 260", Scene::Sri512, [&](Holvex &h) { return h.RK_SR512_Write(kAddress, 260, ones); }, -1, "block.4"},
        {"SRI multi write 255, 2 blocks", Scene::Sri512, [&](Holvex &h) { return h.RK_SR512_WriteMulti(kAddress, 255, 2, 8, d); }, -1, ""},
        {"SRI multi read -1", Scene::Sri512, [&](Holvex &h) { return h.RK_SR512_ReadMulti(kAddress, -1, 2, &len, buf); }, -1, ""},
        {"AT88RF020 write 257", Scene::Sri512, [&](Holvex &h) { return h.RK_AT88RF020_Write(kAddress, 257, ones); }, -1, ""},
        {"AT88RF020 multi read 254, 3 blocks", Scene::Sri512, [&](Holvex &h) { return h.RK_AT88RF020_ReadMulti(kAddress, 254, 3, &len, buf); }, -1, ""},
        // Topaz: byte commands reach blocks 0-15, bytes 0-7; block commands 64 blocks; 4 segments.
        {"Topaz byte 10 of block 1", Scene::Topaz, [&](Holvex &h) { return h.RK_TOPAZ_WriteByteAfterErase(kAddress, kTopazUid, 1, 10, 0x5A, buf); }, -1, "byte.10"},
        {"Topaz byte write in block 16", Scene::Topaz, [&](Holvex &h) { return h.RK_TOPAZ_WriteByteWithoutErase(kAddress, kTopazUid, 16, 2, 0x5A, buf); }, -1, ""},
        {"Topaz byte read in block 32", Scene::Topaz, [&](Holvex &h) { return h.RK_TOPAZ_ReadByte(kAddress, kTopazUid, 32, 0, buf); }, -1, ""},
        {"Topaz block write 64", Scene::Topaz, [&](Holvex &h) { return h.RK_TOPAZ_WriteBlockAfterErase(kAddress, kTopazUid, 64, ones, buf); }, -1, ""},
        {"Topaz segment 5", Scene::Topaz, [&](Holvex &h) { return h.RK_TOPAZ_ReadSegment(kAddress, kTopazUid, 5, &len, buf); }, -1, ""},
        // SLE4442: StartAddr + MemLen within the 256-byte main memory.
        {"SLE write past the end", Scene::Sle4442, [&](Holvex &h) { return h.RK_SLE_WriteMainMemory(kAddress, 250, 10, d); }, -1, "main"},
        {"SLE protected write past the end", Scene::Sle4442, [&](Holvex &h) { return h.RK_SLE_WriteProtectedDataMemory(kAddress, 255, 2, d); }, -1, ""},
        {"SLE read past the end", Scene::Sle4442, [&](Holvex &h) { return h.RK_SLE_ReadMainMemory(kAddress, 200, 100, buf); }, -1, ""},
        // MIFARE Plus: 16-bit addresses, one-byte level 3 blocks and counts; no negative amounts.
        {"MFP perso write 0x19000", Scene::MfPlus, [&](Holvex &h) { return h.RK_MFP_L0_WritePerso(kAddress, 0x19000, zeros); }, -1, ""},
        {"MFP first auth 0x14000", Scene::MfPlus, [&](Holvex &h) { return h.RK_MFP_Authorization_First(kAddress, 0x14000, zeros); }, -1, ""},
        {"MFP follow auth -1", Scene::MfPlus, [&](Holvex &h) { return h.RK_MFP_Authorization_Follow(kAddress, -1, zeros); }, -1, ""},
        {"MFP common write 0xFFFF, 2 blocks", Scene::MfPlus, [&](Holvex &h) { return h.RK_MFP_CommonWrite(kAddress, 0xFFFF, 2, d); }, -1, ""},
        {"MFP common read 256 blocks", Scene::MfPlus, [&](Holvex &h) { return h.RK_MFP_CommonRead(kAddress, 0, 256, &len, buf); }, -1, ""},
        {"MFP L3 write 255, 2 blocks", Scene::MfPlus, [&](Holvex &h) { return h.RK_MFP_L3_Write(kAddress, 255, 2, d); }, -1, ""},
        {"MFP L3 read 250, 10 blocks", Scene::MfPlus, [&](Holvex &h) { return h.RK_MFP_L3_Read(kAddress, 250, 10, &len, buf); }, -1, ""},
        {"MFP L3 auth block 261", Scene::MfPlus, [&](Holvex &h) { return h.RK_MFP_L3_Authorization(kAddress, 0x60, 261, zeros); }, -1, ""},
        {"MFP value init 260", Scene::MfPlus, [&](Holvex &h) { return h.RK_MFP_L3_Purse_Initial(kAddress, 260, 0); }, -1, ""},
        {"MFP value read 260", Scene::MfPlus, [&](Holvex &h) { return h.RK_MFP_L3_Purse_Read(kAddress, 260, &len); }, -1, ""},
        {"MFP backup to 261", Scene::MfPlus, [&](Holvex &h) { return h.RK_MFP_L3_Purse_Backup(kAddress, 5, 261); }, -1, ""},
        {"MFP charge -1", Scene::MfPlus, [&](Holvex &h) { return h.RK_MFP_L3_Purse_Charge(kAddress, 5, -1); }, -1, ""},
        {"MFP decrease -1", Scene::MfPlus, [&](Holvex &h) { return h.RK_MFP_L3_Purse_Decrease(kAddress, 5, -1); }, -1, ""},
        // vetra user file: 16-bit address and count.
        {"vetra read at 0x12345", Scene::Vetra, [&](Holvex &h) { return h.RK_Vetra_ReadUserFile(kAddress, 0, 0x12345, 4, &len, buf); }, -2, ""},
        {"vetra read count -1", Scene::Vetra, [&](Holvex &h) { return h.RK_Vetra_ReadUserFile(kAddress, 0, 0, -1, &len, buf); }, -2, ""},
        {"vetra write at 0x10010", Scene::Vetra, [&](Holvex &h) { return h.RK_Vetra_WriteUserFile(kAddress, 0, 0x10010, 3, d); }, -2, ""},
        // FM COS: 15-bit offsets, 8-bit with a short file identifier (5 bits); no negative amounts.
        {"FM read binary, short id, offset 0x0210", Scene::CpuCard, [&](Holvex &h) { return h.RK_FM_ReadBinary(kAddress, 0x15, 0x0210, 4, &len8, buf, &sw); }, -1, ""},
        {"FM read binary, offset bit 15", Scene::CpuCard, [&](Holvex &h) { return h.RK_FM_ReadBinary(kAddress, 0, (short)0x8123, 4, &len8, buf, &sw); }, -1, ""},
        {"FM read binary, short id 0x35", Scene::CpuCard, [&](Holvex &h) { return h.RK_FM_ReadBinary(kAddress, 0x35, 0x10, 4, &len8, buf, &sw); }, -1, ""},
        {"FM update binary, short id, offset 0x0105", Scene::CpuCard, [&](Holvex &h) { return h.RK_FM_UpdateBinary(kAddress, 0x16, 0x0105, 3, d, &sw); }, -1, ""},
        {"FM protected read, short id, offset 0x0203", Scene::CpuCard, [&](Holvex &h) { return h.RK_FM_ReadBinaryWithProtected(kAddress, 1, 5, 0x0203, 4, d, &slen, buf, &sw); }, -1, ""},
        {"FM read record, id 0x21", Scene::CpuCard, [&](Holvex &h) { return h.RK_FM_ReadRecord(kAddress, 0x21, 1, 4, 0, &len8, buf, &sw); }, -1, ""},
        {"FM read record, mode 8", Scene::CpuCard, [&](Holvex &h) { return h.RK_FM_ReadRecord(kAddress, 1, 1, 8, 0, &len8, buf, &sw); }, -1, ""},
        {"FM update record, id 0x20", Scene::CpuCard, [&](Holvex &h) { return h.RK_FM_UpdaterRecord(kAddress, 0x20, 1, 4, 2, d, &sw); }, -1, ""},
        {"FM append record, id 0x40", Scene::CpuCard, [&](Holvex &h) { return h.RK_FM_AppendRecord(kAddress, 0x40, 2, d, &sw); }, -1, ""},
        {"FM initialize for load -1", Scene::CpuCard, [&](Holvex &h) { return h.RK_FM_InitializeForLoad(kAddress, 1, 1, -1, 6, d, &len8, buf, &sw); }, -1, ""},
        {"FM initialize for purchase -1", Scene::CpuCard, [&](Holvex &h) { return h.RK_FM_InitializeForPurchase(kAddress, 1, 1, -1, 6, d, &len8, buf, &sw); }, -1, ""},
        {"FM initialize for unload -1", Scene::CpuCard, [&](Holvex &h) { return h.RK_FM_InitializeForUnload(kAddress, 1, 1, -1, 6, d, &len8, buf, &sw); }, -1, ""},
        {"FM initialize for cash withdraw -1", Scene::CpuCard, [&](Holvex &h) { return h.RK_FM_InitializeForCashWithdraw(kAddress, 1, 1, INT_MIN, 6, d, &len8, buf, &sw); }, -1, ""},
        // One-byte settings of the reader, the SAM slots and the cards.
        {"baud 9601, no index of its own", Scene::Reader, [&](Holvex &h) { return h.RK_ComNewBound(kAddress, 9601); }, -1, "reader.baud"},
        {"baud -9600", Scene::Reader, [&](Holvex &h) { return h.RK_ComNewBound(kAddress, -9600); }, -1, "reader.baud"},
        {"search mode 0x141", Scene::Reader, [&](Holvex &h) { return h.RK_SearchCardMode(kAddress, 0x141); }, -1, "reader.searchMode"},
        {"search mode 'B', parameter 0x1FF", Scene::Reader, [&](Holvex &h) { return h.RK_SearchCardModeEx(kAddress, 'B', 0x1FF); }, -1, "reader.searchMode"},
        {"pass-through mode 0x101", Scene::Reader, [&](Holvex &) { return RK_SendCMD(kAddress, 0x101, 1, 1, d, len, buf); }, -1, ""},
        {"anticollision level 257", Scene::Reader, [&](Holvex &h) { return h.RK_AntiCollide_Level(kAddress, 257, &slen8, buf); }, -1, ""},
        {"select level -255", Scene::Reader, [&](Holvex &h) { return h.RK_SelectCard_Level(kAddress, -255, buf); }, -1, ""},
        {"request and select, mode 0x152", Scene::Reader, [&](Holvex &h) { return h.RK_RequestAntiandSelect(kAddress, 0x152, 0, &atqa, buf, &len8, buf + 8); }, -1, ""},
        {"request and select, return mode 256", Scene::Reader, [&](Holvex &h) { return h.RK_RequestAntiandSelect(kAddress, 0x52, 256, &atqa, buf, &len8, buf + 8); }, -1, ""},
        {"SAM baud index 259", Scene::Sam, [&](Holvex &h) { return h.RK_SAM_ResetBaud(kAddress, 1, 259); }, -1, "reader.sam1.baud"},
        {"SAM baud 9600, a rate for an index", Scene::Sam, [&](Holvex &h) { return h.RK_SAM_ResetBaud(kAddress, 1, 9600); }, -1, "reader.sam1.baud"},
        {"SAM PPS index 258", Scene::Sam, [&](Holvex &h) { return h.RK_SAM_PPSBaud(kAddress, 1, 258); }, -1, "pps"},
        {"SAM PPS index 258, protocol 257", Scene::Sam, [&](Holvex &h) { return h.RK_SAM_PPSBaudEx(kAddress, 1, 258, 257); }, -1, "pps"},
        {"SAM PPS index 3, protocol -1", Scene::Sam, [&](Holvex &h) { return h.RK_SAM_PPSBaudEx(kAddress, 1, 3, -1); }, -1, "pps"},
        {"MFP switch to level 258", Scene::MfPlusLevel1, [&](Holvex &h) { return h.RK_MFP_SwitchToLevel(kAddress, 258, ones); }, -1, "level"},
        {"MFP switch to level 259", Scene::MfPlusLevel1, [&](Holvex &h) { return h.RK_MFP_SwitchToLevel(kAddress, 259, ones); }, -1, "level"},
        {"MFP switch to level -253", Scene::MfPlusLevel1, [&](Holvex &h) { return h.RK_MFP_SwitchToLevel(kAddress, -253, ones); }, -1, "level"},
        {"MFP switch to level 0x9003, the switch key address", Scene::MfPlusLevel1, [&](Holvex &h) { return h.RK_MFP_SwitchToLevel(kAddress, 0x9003, ones); }, -1, "level"},
        // Writes of nothing: success would report a write that never happened.
        {"Mifare write of 0 bytes", Scene::Classic, [&](Holvex &h) { return h.RK_WriteaBlock(kAddress, 1, 0, d); }, -1, "block.1"},
        {"multi write of 0 bytes", Scene::Classic, [&](Holvex &h) { return h.RK_WriteM1MultiBlock(kAddress, 1, 1, 0, d); }, -1, "block.1"},
        {"multi write of 0 blocks", Scene::Classic, [&](Holvex &h) { return h.RK_WriteM1MultiBlock(kAddress, 1, 0, 16, d); }, -1, "block.1"},
        {"SR176 multi write of 0 bytes", Scene::Sr176, [&](Holvex &h) { return h.RK_SR176_WriteMulti(kAddress, 4, 1, 0, d); }, -1, "block.4"},
        {"SRI multi write of 0 bytes", Scene::Sri512, [&](Holvex &h) { return h.RK_SR512_WriteMulti(kAddress, 4, 2, 0, d); }, -1, "block.4"},
        {"AT88RF020 multi write of 0 blocks", Scene::Sri512, [&](Holvex &h) { return h.RK_AT88RF020_WriteMulti(kAddress, 4, 0, 8, d); }, -1, ""},
        {"ISO 15693 write of 0 bytes", Scene::Iso15693, [&](Holvex &h) { return h.RK_ISO15693_Write(kAddress, 0x22, kIso15693Uid, 1, 0, d); }, -1, "block.1"},
        {"ISO 15693 multi write of 0 bytes", Scene::Iso15693, [&](Holvex &h) { return h.RK_ISO15693_MultiWrite(kAddress, 0x22, kIso15693Uid, 1, 1, 0, d); }, -1, "block.1"},
        {"MFP L3 write of 0 blocks", Scene::MfPlus, [&](Holvex &h) { return h.RK_MFP_L3_Write(kAddress, 4, 0, d); }, -1, ""},
        {"MFP common write of 0 blocks", Scene::MfPlus, [&](Holvex &h) { return h.RK_MFP_CommonWrite(kAddress, 4, 0, d); }, -1, ""},
        {"FeliCa write of 0 blocks", Scene::Reader, [&](Holvex &h) { return h.RK_Felica_WriteWithoutEncryption(kAddress, d, 1, d, 0, 2, d, d, &s1, &s2); }, -1, ""},
        {"SLE write of 0 bytes", Scene::Sle4442, [&](Holvex &h) { return h.RK_SLE_WriteMainMemory(kAddress, 0x40, 0, d); }, -1, "main"},
        {"SLE protected write of 0 bytes", Scene::Sle4442, [&](Holvex &h) { return h.RK_SLE_WriteProtectedDataMemory(kAddress, 0x10, 0, d); }, -1, "prom"},
        {"FM update binary of 0 bytes", Scene::CpuCard, [&](Holvex &h) { return h.RK_FM_UpdateBinary(kAddress, 0x16, 0, 0, d, &sw); }, -1, ""},
        {"FM update record of 0 bytes", Scene::CpuCard, [&](Holvex &h) { return h.RK_FM_UpdaterRecord(kAddress, 1, 1, 4, 0, d, &sw); }, -1, ""},
        {"FM append record of 0 bytes", Scene::CpuCard, [&](Holvex &h) { return h.RK_FM_AppendRecord(kAddress, 1, 0, d, &sw); }, -1, ""},
        {"FM write key of 0 bytes", Scene::CpuCard, [&](Holvex &h) { return h.RK_FM_WriteKey(kAddress, 0x39, 1, 0, d, &sw); }, -1, ""},
        {"display flash write of 0 bytes", Scene::Reader, [&](Holvex &h) { return h.RK_WriteFlash(kAddress, 0x100, 0, d); }, -1, ""},
        {"display config flash write of 0 bytes", Scene::Reader, [&](Holvex &h) { return h.RK_Config_WriteFlashEx(kAddress, 0x100, 0, d); }, -1, ""},
        {"display text of 0 bytes", Scene::Reader, [&](Holvex &h) { return h.RK_ShowText(kAddress, 0, 1, 1, 0, d); }, -1, ""},
        {"display English text of 0 bytes", Scene::Reader, [&](Holvex &h) { return h.RK_ShowEnText(kAddress, 0, 1, 1, 0, d); }, -1, ""},
        {"reader memory write of 0 bytes", Scene::Reader, [&](Holvex &h) { return h.RK_WriteReaderMemory(kAddress, 0, 0, d); }, -1, ""},
        {"reader parameter of 0 bytes", Scene::Reader, [&](Holvex &h) { return h.RK_SetParam(kAddress, 5, 0, d); }, -1, ""},
        // SLE4442: only bytes 0 to 31 have a protection bit.
        {"SLE protected write from 40", Scene::Sle4442, [&](Holvex &h) { return h.RK_SLE_WriteProtectedDataMemory(kAddress, 40, 2, d); }, -1, "prom"},
        {"SLE protected write from 30, 4 bytes", Scene::Sle4442, [&](Holvex &h) { return h.RK_SLE_WriteProtectedDataMemory(kAddress, 30, 4, d); }, -1, "prom"},
        // The reader's own address and memory: 16 bits each, 64 KiB of memory.
        {"reader memory write from 65535, 16 bytes", Scene::Reader, [&](Holvex &h) { return h.RK_WriteReaderMemory(kAddress, 65535, 16, d); }, -1, ""},
        {"reader address 0x10005", Scene::Reader, [&](Holvex &h) { return h.RK_SetReaderID(kAddress, 0x10005); }, -1, "reader.address"},
        {"reader memory write at 0x10000", Scene::Reader, [&](Holvex &h) { return h.RK_WriteReaderMemory(kAddress, 0x10000, 4, d); }, -1, ""},
        {"reader parameter 257", Scene::Reader, [&](Holvex &h) { return h.RK_SetParam(kAddress, 257, 1, d); }, -1, ""},
        {"reader memory read of -1 bytes", Scene::Reader, [&](Holvex &h) { return h.RK_ReadReaderMemory(kAddress, 0, -1, buf); }, -1, ""},
        // Reader addresses travel in 16 bits: each of these would have
        // reached the reader listening at the cut address.
        {"address 65537 (reader 1), write block 4", Scene::ClassicSector1, [&](Holvex &h) { return h.RK_WriteaBlock(65537, 4, 16, ones); }, -1, "block.4", 1},
        {"address -65535 (reader 1), value init block 4", Scene::ClassicSector1, [&](Holvex &h) { return h.RK_Purse_Initial(-65535, 4, 1000); }, -1, "block.4", 1},
        {"address -1 (reader 65535), write block 4", Scene::ClassicSector1, [&](Holvex &h) { return h.RK_WriteaBlock(-1, 4, 16, ones); }, -1, "block.4", 0xFFFF},
        {"address 65536 (0, every reader) renames", Scene::Reader, [&](Holvex &h) { return h.RK_SetReaderID(65536, 7); }, -1, "reader.address"},
        {"address 65536, antenna off", Scene::Reader, [&](Holvex &h) { return h.RK_AntennaStatus(65536, false); }, -1, ""},
        {"address 65536, stored key", Scene::Reader, [&](Holvex &h) { return h.RK_DownLoadKey(65536, 0, kFF6); }, -1, ""},
        // Sector trailers with malformed access bytes, and value images,
        // would lock their sector for good.
        {"trailer 11 of 16 zero bytes", Scene::ClassicSector2, [&](Holvex &h) { return h.RK_WriteaBlock(kAddress, 11, 16, zeros); }, -1, "block.11"},
        {"trailer 11 of 8 bytes, no access bytes", Scene::ClassicSector2, [&](Holvex &h) { return h.RK_WriteaBlock(kAddress, 11, 8, ones); }, -1, "block.11"},
        {"multi write 8 to 11, zero trailer", Scene::ClassicSector2, [&](Holvex &h) { return h.RK_WriteM1MultiBlock(kAddress, 8, 4, 64, z64); }, -1, "block.11"},
        {"multi write 8 to 11, data ends before the access bytes", Scene::ClassicSector2, [&](Holvex &h) { return h.RK_WriteM1MultiBlock(kAddress, 8, 4, 54, kTransportSector2); }, -1, "block.11"},
        {"value init onto trailer 11", Scene::ClassicSector2, [&](Holvex &h) { return h.RK_Purse_Initial(kAddress, 11, 1000); }, -1, "block.11"},
        {"decrement onto trailer 11", Scene::ClassicSector2, [&](Holvex &h) { return h.RK_Purse_Decrease(kAddress, 11, 1); }, -1, "block.11"},
        {"increment onto trailer 11", Scene::ClassicSector2, [&](Holvex &h) { return h.RK_Purse_Charge(kAddress, 11, 1); }, -1, "block.11"},
        {"restore of trailer 11", Scene::ClassicSector2, [&](Holvex &h) { return h.RK_Restore(kAddress, 11); }, -1, "block.11"},
        {"transfer onto trailer 11", Scene::ClassicSector2, [&](Holvex &h) { return h.RK_Transfer(kAddress, 11); }, -1, "block.11"},
        {"4K trailer 143 of 16 zero bytes", Scene::Classic4kSector32, [&](Holvex &h) { return h.RK_WriteaBlock(kAddress, 143, 16, zeros); }, -1, "block.143"},
        {"4K value init onto trailer 143", Scene::Classic4kSector32, [&](Holvex &h) { return h.RK_Purse_Initial(kAddress, 143, 1); }, -1, "block.143"},
    };
    // Each row builds its scene, points the reader at readerAt, records the guarded bytes, runs
    // the call, and demands both no logged frame and unchanged bytes.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        emu::Card *card = setUp(row.scene);
        // Set after setUp, which resets the address, so an address row's reader listens at the cut
        // address where a wrapped frame would have reached it.
        reader->address = static_cast<uint16_t>(row.readerAt);
        const std::string guard = row.guard;
        // before is read only when the row names a guard. An empty guard means the row checks only
        // that nothing was sent.
        const std::string before = guard.empty() ? "" : snapshot(card, guard);
        if (!guard.empty()) {
            // A misspelt guard would read "" both before and after and pass without checking
            // anything, so an empty snapshot fails the row.
            ASSERT_FALSE(before.empty()) << "no such area: " << guard;
        }
        // setUp itself sends frames (select, authenticate, SAM setup). The log is cleared after it
        // so only the refused call's frames would show.
        reader->log.clear();
        EXPECT_EQ(row.call(hv), row.result);
        // The message prints the frame that went out, if any.
        EXPECT_TRUE(reader->log.empty()) << "sent " << lastRequest();
        if (!guard.empty()) {
            EXPECT_EQ(snapshot(card, guard), before);
        }
    }
}

// The legitimate values beside the refused ones still reach the card: the
// first and last reader addresses, and trailers whose access bits are each
// stored with their inverse, however restrictive (that is the caller's
// choice), on both layouts of a 4K card.
TEST_F(OutOfRange, NeighboursStillReachTheCard)
{
    // One accepted call: the address the reader listens at, the address the call passes and its
    // frame must carry, the expected return, and the card area that must hold the written value
    // afterwards.
    struct Accepted {
        const char *name;
        Scene scene;
        int readerAt;
        int address;   // the one the call passes, and its frame carries
        std::function<int(Holvex &, int)> call;
        int result;
        const char *key;
        std::string expected;
    };
    // The transport access bytes with keys other than the card's own.
    const std::string transport = "a0a1a2a3a4a5ff078069b0b1b2b3b4b5";
    // Access bytes FF 07 80 with keys A0 to A5 and B0 to B5, which differ from the card's FF keys,
    // so the trailer visibly changes when written.
    const unsigned char kTransport[16] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xFF, 0x07,
                                          0x80, 0x69, 0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5};
    // Key A D3F7..., access bytes 7F 07 88: only key B writes the trailer.
    const unsigned char kRestrictive[16] = {0xD3, 0xF7, 0xD3, 0xF7, 0xD3, 0xF7, 0x7F, 0x07,
                                            0x88, 0x40, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // Access bytes 00 F0 FF: every block and the trailer itself never writable.
    const unsigned char kNeverWritable[16] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0x00, 0xF0,
                                              0xFF, 0x69, 0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5};
    const unsigned char kData[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                     0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    const std::string data = "00112233445566778899aabbccddeeff";
    // Address 0 is sent while the reader listens at kAddress, and the reader still takes it.
    // Address 65535 is the top of the 16-bit range. Blocks 131 and 139 lie inside 4K sector 32,
    // whose trailer is 143, so they are data blocks and must not be judged as trailers.
    const std::vector<Accepted> rows = {
        {"address 0, which every reader answers", Scene::ClassicSector1, kAddress, 0,
         [&](Holvex &h, int a) { return h.RK_WriteaBlock(a, 4, 16, kData); }, 1, "block.4", data},
        {"address 65535", Scene::ClassicSector1, 0xFFFF, 0xFFFF,
         [&](Holvex &h, int a) { return h.RK_WriteaBlock(a, 4, 16, kData); }, 1, "block.4", data},
        {"transport trailer 11", Scene::ClassicSector2, kAddress, kAddress,
         [&](Holvex &h, int a) { return h.RK_WriteaBlock(a, 11, 16, kTransport); }, 1, "block.11", transport},
        {"restrictive trailer 11", Scene::ClassicSector2, kAddress, kAddress,
         [&](Holvex &h, int a) { return h.RK_WriteaBlock(a, 11, 16, kRestrictive); }, 1, "block.11",
         "d3f7d3f7d3f77f078840ffffffffffff"},
        {"never-writable trailer 11", Scene::ClassicSector2, kAddress, kAddress,
         [&](Holvex &h, int a) { return h.RK_WriteaBlock(a, 11, 16, kNeverWritable); }, 1, "block.11",
         "a0a1a2a3a4a500f0ff69b0b1b2b3b4b5"},
        {"multi write 8 to 11 with the transport trailer", Scene::ClassicSector2, kAddress, kAddress,
         [&](Holvex &h, int a) { return h.RK_WriteM1MultiBlock(a, 8, 4, 64, kTransportSector2); }, 4,
         "block.11", transport},
        {"4K transport trailer 143", Scene::Classic4kSector32, kAddress, kAddress,
         [&](Holvex &h, int a) { return h.RK_WriteaBlock(a, 143, 16, kTransport); }, 1, "block.143", transport},
        {"4K block 131, a data block of a large sector", Scene::Classic4kSector32, kAddress, kAddress,
         [&](Holvex &h, int a) { return h.RK_WriteaBlock(a, 131, 16, kData); }, 1, "block.131", data},
        {"4K value init of block 139, a data block of a large sector", Scene::Classic4kSector32, kAddress, kAddress,
         [&](Holvex &h, int a) { return h.RK_Purse_Initial(a, 139, 1000); }, 1, "value.139", "1000"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // The card must exist because the card area is read back after the call.
        emu::Card *card = setUp(row.scene);
        ASSERT_NE(card, nullptr);
        reader->address = static_cast<uint16_t>(row.readerAt);
        reader->log.clear();
        // The multi write of four blocks expects 4, while the single writes expect 1.
        EXPECT_EQ(row.call(hv, row.address), row.result);
        EXPECT_EQ(card->get(row.key), row.expected);
        ASSERT_EQ(reader->log.size(), 1u);
        const emu::Bytes &frame = reader->log.back().request;
        ASSERT_GE(frame.size(), 4u);
        // Bytes 2 and 3 of the request carry the address, high byte first, as in the 01 02 of
        // frames sent to kAddress. This shows the address passed is the one sent, not a cut or
        // substituted one.
        EXPECT_EQ(frame[2] << 8 | frame[3], row.address);
    }
}

// The settings and writes beside the refused ones still go out, each as the
// one frame worked out by hand, and the reader or card takes them.
TEST_F(OutOfRange, SettingsAndWritesBesideTheRefusedStillGoOut)
{
    // One accepted setting or write: its exact request frame and, when guard is set, the value
    // that area must hold afterwards.
    struct Sent {
        const char *name;
        Scene scene;
        std::function<int(Holvex &)> call;
        int result;
        const char *frame;
        const char *guard;   // as in the refusal table; "" when only the frame is checked
        const char *after;
    };
    const unsigned char ones[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const unsigned char page[4] = {0x11, 0x22, 0x33, 0x44};
    // Baud 115200 goes out as index 7 to address 0000, with XOR 00^07^00^00^01^07 = 01, and
    // returns 0. 'B' with FF stores 66, the decimal of 42 hex. The NTAG write carries 10, 0F, A2
    // and page 04. The reader parameter sends only the first byte of page, 11.
    const std::vector<Sent> rows = {
        {"baud 115200 sends index 7, to address 0", Scene::Reader, [&](Holvex &h) { return h.RK_ComNewBound(kAddress, 115200); }, 0,
         "00070000010701", "reader.baud", "7"},
        {"search mode 'B', parameter 0xFF", Scene::Reader, [&](Holvex &h) { return h.RK_SearchCardModeEx(kAddress, 'B', 0xFF); }, 1,
         "000801022042ff96", "reader.searchMode", "66"},
        {"SAM baud index 3", Scene::Sam, [&](Holvex &h) { return h.RK_SAM_ResetBaud(kAddress, 1, 3); }, 1,
         "00070102100317", "reader.sam1.baud", "3"},
        {"MFP switch to level 2", Scene::MfPlusLevel1, [&](Holvex &h) { return h.RK_MFP_SwitchToLevel(kAddress, 2, ones); }, 1,
         "0017010292" "02" "ffffffffffffffffffffffffffffffff" "84", "level", "2"},
        {"NTAG write of one page, 4 bytes", Scene::Ntag213, [&](Holvex &h) { return h.RK_NTag_Write(kAddress, 4, page); }, 1,
         "000e0102" "c0" "100f" "a2" "04" "11223344" "30", "page.4", "11223344"},
        {"reader parameter of 1 byte", Scene::Reader, [&](Holvex &h) { return h.RK_SetParam(kAddress, 5, 1, page); }, 1,
         "00080102" "0f" "0511" "10", "", ""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // card stays nullptr for Reader rows, whose guards snapshot never reads from a card.
        emu::Card *card = setUp(row.scene);
        reader->log.clear();
        EXPECT_EQ(row.call(hv), row.result);
        ASSERT_EQ(reader->log.size(), 1u);
        EXPECT_EQ(lastRequest(), row.frame);
        // An empty guard string skips the check. The row then checks only the frame and the return
        // value.
        if (*row.guard) {
            EXPECT_EQ(snapshot(card, row.guard), row.after);
        }
    }
}

// The open by address asks each reader for its address and keeps the one
// that answers with it; an address no frame can carry matches none, so no
// reader is asked.
TEST_F(OutOfRange, OpenByAnAddressNoFrameCarriesAsksNoReader)
{
    // 65537 cuts to 1 and -1 to FFFF. 65536 + kAddress cuts to kAddress itself, the reader that is
    // attached, yet it still gets -1 and no frame.
    for (int address : {65537, 65536 + kAddress, -1}) {
        SCOPED_TRACE(address);
        reader->log.clear();
        EXPECT_EQ(hv.RK_USBHIDInitialEx2(address), -1);
        EXPECT_TRUE(reader->log.empty()) << "sent " << lastRequest();
    }
    // The uncut address finds the reader and returns that address, so the refusals above are not a
    // failure to open at all.
    EXPECT_EQ(hv.RK_USBHIDInitialEx2(kAddress), kAddress);
}

// The trailer check alone. Each access bit is kept twice, once inverted
// (bytes 6 and 7, low nibble first: C1, C2, C3) and once plain (byte 7 high,
// byte 8 low, byte 8 high: C1, C2, C3); bit n of a nibble is block n's.
// Breaking either copy of any of the twelve bits spoils the set; flipping
// both copies gives another well-formed set.
TEST(M1TrailerCheck, EveryBitMustSitBesideItsInverse)
{
    // byte is an index into the three access bytes 6 to 8, and shift is the bit where block 0's
    // copy of that Cn starts.
    struct Copy {
        int byte, shift;   // where bit 0 (block 0) of the nibble sits
    };
    // Worked on transport FF 07 80: byte 6 low nibble F is inverted C1 = 0, and its high nibble F
    // is inverted C2 = 0. Byte 7 low nibble 7 is inverted C3 = 8, and its high nibble 0 is C1.
    // Byte 8 low nibble 0 is C2, and its high nibble 8 is C3.
    const Copy inverted[3] = {{0, 0}, {0, 4}, {1, 0}};
    const Copy plain[3] = {{1, 4}, {2, 0}, {2, 4}};
    // Five base sets, each checked for 3 bits times 4 blocks, which is 12 bit positions.
    const unsigned char sets[][3] = {
        {0xFF, 0x07, 0x80},   // transport
        {0x7F, 0x07, 0x88},   // NDEF sectors
        {0x78, 0x77, 0x88},   // MAD sector
        {0x00, 0xF0, 0xFF},   // nothing ever writable
        {0xFF, 0x0F, 0x00},   // every bit 0
    };
    for (const auto &set : sets) {
        SCOPED_TRACE(emu::toHex(emu::Bytes(set, set + 3)));
        // Each base set must pass first, so every flip below starts from well-formed bytes.
        ASSERT_TRUE(M1AccessBytesValid(set));
        for (int c = 0; c < 3; c++) {
            for (int block = 0; block < 4; block++) {
                SCOPED_TRACE("C" + std::to_string(c + 1) + " of block " + std::to_string(block));
                unsigned char a[3], b[3], both[3];
                std::copy(set, set + 3, a);
                // Example, C1 of block 0 on transport: a is FE 07 80 and b is FF 17 80, each with
                // one copy broken. both is FE 17 80, where C1 = 1 in both copies, which is again
                // well formed.
                a[inverted[c].byte] ^= 1 << (inverted[c].shift + block);
                std::copy(set, set + 3, b);
                b[plain[c].byte] ^= 1 << (plain[c].shift + block);
                std::copy(a, a + 3, both);
                both[plain[c].byte] ^= 1 << (plain[c].shift + block);
                EXPECT_FALSE(M1AccessBytesValid(a));
                EXPECT_FALSE(M1AccessBytesValid(b));
                EXPECT_TRUE(M1AccessBytesValid(both));
            }
        }
    }
}

TEST(M1TrailerCheck, TrailersOfBothSectorSizes)
{
    // Below 128 a sector has four blocks, so trailers are blocks with remainder 3 mod 4 (3, 7, 11,
    // 63, 127). From 128 on, sectors have sixteen blocks, so trailers are 143, 159 and 255, while
    // 128, 131, 142, 144 and 254 are not. -1 is never a trailer.
    const struct {
        long long block;
        bool trailer;
    } rows[] = {
        {-1, false}, {0, false}, {2, false}, {3, true},     {4, false},   {7, true},
        {11, true},  {63, true}, {127, true}, {128, false}, {131, false}, {142, false},
        {143, true}, {144, false}, {159, true}, {255, true}, {254, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.block);
        EXPECT_EQ(M1IsTrailer(row.block), row.trailer);
    }
}

TEST(M1TrailerCheck, WritesAreJudgedOnTheTrailersAccessBytes)
{
    // Keys FF with transport access bytes FF 07 80 and byte 9 at 69.
    const unsigned char transport[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x07,
                                         0x80, 0x69, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const unsigned char zeros[64] = {0};
    // run holds blocks 8 to 11 as 64 bytes, with the transport trailer at offset 48.
    unsigned char run[64] = {0};   // blocks 8 to 11, the trailer last
    std::copy(transport, transport + 16, run + 48);
    EXPECT_TRUE(M1BlockWriteOk(11, transport, 16));
    // Nine bytes reach byte 8, the last access byte, so the three access bytes can be judged.
    EXPECT_TRUE(M1BlockWriteOk(11, transport, 9));      // the access bytes are there
    EXPECT_FALSE(M1BlockWriteOk(11, transport, 8));     // they are not
    // Zero access bytes break the pairing: inverted C1 of 0 means C1 = F, but plain C1 reads 0.
    EXPECT_FALSE(M1BlockWriteOk(11, zeros, 16));
    EXPECT_FALSE(M1BlockWriteOk(11, nullptr, 16));
    // Block 10 is a data block, so any data passes, even none.
    EXPECT_TRUE(M1BlockWriteOk(10, zeros, 16));
    EXPECT_TRUE(M1BlockWriteOk(10, nullptr, 0));
    EXPECT_TRUE(M1BlocksWriteOk(8, 4, run, 64));
    // Three blocks from 8 end at 10, so the zero data never reaches the trailer.
    EXPECT_TRUE(M1BlocksWriteOk(8, 3, zeros, 48));      // stops before the trailer
    EXPECT_FALSE(M1BlocksWriteOk(8, 4, zeros, 64));
    // 56 bytes end 8 bytes into the trailer at offset 48, so byte 8 of the access bytes is
    // missing.
    EXPECT_FALSE(M1BlocksWriteOk(8, 4, run, 56));       // cut inside the trailer's access bytes
    EXPECT_FALSE(M1BlocksWriteOk(8, 4, run, 40));       // no trailer data at all
    // The run starts on trailer 11 with zero access bytes, so it fails on its first block.
    EXPECT_FALSE(M1BlocksWriteOk(11, 2, zeros, 32));    // a trailer first
}

}  // namespace
