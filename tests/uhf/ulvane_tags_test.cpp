// Gen 2 behaviour against a field of emulated tags: which tag answers,
// passwords, locks, kill, EAS, RSSI, the selection that guards every
// addressed command, and Ulvane's second try.
#include <functional>

#include "uhf_fixture.h"

namespace {

using Kind = emu::ModuleFault::Kind;
unsigned char kEpcA[] = {0x30, 0x08, 0x33, 0xB2};
unsigned char kEpcB[] = {0x30, 0x08, 0x33, 0xB3};
const char *kSelectA = "00 18 00 01 f7 bb 00 0c 00 0b 01 00 00 00 20 20 00 30 08 33 b2 75 7e e1";
const char *kDoSelect = "00 0e 00 01 f7 bb 00 12 00 01 02 15 7e 39";

// Tag B's EPC begins with tag A's.
unsigned char kEpcPrefix[] = {0xE2, 0x00, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
unsigned char kEpcLonger[] = {0xE2, 0x00, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99};
const char *kEpcPrefixHex = "E200001122334455";
const char *kEpcLongerHex = "E20000112233445566778899";
// Selection of A: 64 mask bits.
const char *kSelectPrefix =
    "00 1c 00 01 f7 bb 00 0c 00 0f 01 00 00 00 20 40 00 e2 00 00 11 22 33 44 55 5d 7e e3";

// The calls that address one tag by its EPC, each with how it changes the tag
// it reaches.
const unsigned int kPw = 0x01020304, kKillPw = 0x87654321;
struct EpcCommand {
    const char *name;
    // Runs the command on the tag named by n bytes of e; a read hands its
    // data out in `out`.
    std::function<int(Ulvane &, unsigned char *e, int n, std::string &out)> call;
    const char *key;
    const char *after;   // how the key's value begins on the tag reached; nullptr: unchanged
    size_t frames;       // reader frames of a success
    bool secondTry;      // a failed try is followed by another
};
const std::vector<EpcCommand> &epcCommands()
{
    static const std::vector<EpcCommand> rows = {
        {"read", [](Ulvane &u, unsigned char *e, int n, std::string &out) {
            int len = -7;
            unsigned char d[4] = {0x5A, 0x5A, 0x5A, 0x5A};
            int rt = u.RK_G2_Read(1, n, e, 3, 0, 4, kPw, &len, d);
            if (len != -7 || d[0] != 0x5A) out = emu::toHex(emu::Bytes(d, d + 4));
            return rt; }, "user", nullptr, 3, true},
        {"write", [](Ulvane &u, unsigned char *e, int n, std::string &) {
            unsigned char d[2] = {0x12, 0x34};
            return u.RK_G2_Write(1, n, e, 3, 0, kPw, 2, d); }, "user", "1234", 4, true},
        // PC of one word and EPC DEAD: the write also takes the TID first.
        {"rename", [](Ulvane &u, unsigned char *e, int n, std::string &) {
            unsigned char d[4] = {0x08, 0x00, 0xDE, 0xAD};
            return u.RK_G2_Write(1, n, e, 1, 2, kPw, 4, d); }, "epc", "dead", 5, true},
        {"erase", [](Ulvane &u, unsigned char *e, int n, std::string &) {
            return u.RK_G2_Earse(1, n, e, 3, 0, 2, kPw); }, "user", "0000", 4, false},
        {"lock", [](Ulvane &u, unsigned char *e, int n, std::string &) {
            return u.RK_G2_SetProtected(1, n, e, 4, 2, kPw); }, "lock.user", "2", 4, false},
        {"kill", [](Ulvane &u, unsigned char *e, int n, std::string &) {
            return u.RK_G2_KillTag(1, n, e, kKillPw); }, "killed", "1", 4, false},
        {"EAS", [](Ulvane &u, unsigned char *e, int n, std::string &) {
            return u.RK_G2_SetEASAlert(1, n, e, kPw, 1); }, "eas", "1", 4, false},
        {"lock user block", [](Ulvane &u, unsigned char *e, int n, std::string &) {
            return u.RK_G2_LockUser(1, n, e, kPw, 0); }, "permalock.0", "1", 4, false},
        {"read protection", [](Ulvane &u, unsigned char *e, int n, std::string &) {
            return u.RK_G2_SetReadProtectedWithEPC(1, n, e, kPw); }, "readprotected", "1", 4, false},
    };
    return rows;
}

class UhfTags : public UhfTest {
protected:
    // A tag with the passwords of kPw and kKillPw.
    // tid: nullptr for the default, a serialised TID of six words.
    emu::Gen2Tag &tag(const char *epc, const char *user, const char *tid = nullptr) {
        std::map<std::string, std::string> p = {
            {"epc", epc}, {"user", user}, {"accesspw", "01020304"}, {"killpw", "87654321"}};
        if (tid) p["tid"] = tid;
        return place(p);
    }
    // Everything a tag command can change.
    static std::string snapshot(const emu::Gen2Tag &t) {
        std::string s;
        for (const char *k : {"epcbank", "user", "reserved", "killed", "eas", "readprotected",
                              "lock.kill", "lock.access", "lock.epc", "lock.tid", "lock.user",
                              "permalock.0"})
            s += t.get(k) + "/";
        return s;
    }
    // The module commands sent since the log was cleared, as "22 0c 12 49".
    std::string moduleCommands() const {
        std::string out;
        for (auto &e : reader->log)
            out += (out.empty() ? "" : " ") + emu::toHex(emu::Bytes{e.request.at(7)});
        return out;
    }
    // The EPC that each selection named: the mask after 7 parameter bytes.
    std::vector<std::string> selections() const {
        std::vector<std::string> out;
        for (auto &e : reader->log)
            if (e.request.at(7) == 0x0C)
                out.push_back(emu::toHex(emu::Bytes(e.request.begin() + 17, e.request.end() - 3)));
        return out;
    }
    emu::Gen2Tag &tagA() {
        return place({{"epc", "300833B2"}, {"tid", "E2801105000000000000000A"},
                      {"accesspw", "01020304"}, {"killpw", "87654321"}});
    }
    emu::Gen2Tag &tagB() {
        return place({{"epc", "300833B3"}, {"tid", "E2801105000000000000000B"}});
    }
    std::string inventoryEpc() {
        int n = 0, len = 0;
        unsigned char d[64] = {0};
        if (api.RK_G2_Inventory(1, true, 0, 12, &n, &len, d) <= 0) return "";
        return emu::toHex(emu::Bytes(d + 1, d + 1 + d[0]));
    }
    std::string tid(unsigned char *epc) {
        int n = 0;
        unsigned char d[12] = {0};
        if (api.RK_G2_Read(1, 4, epc, 2, 0, 12, 0, &n, d) <= 0) return "";
        return emu::toHex(emu::Bytes(d, d + n));
    }
};

TEST_F(UhfTags, InventoryReportsOneTagPerCallInTurn)
{
    tagA();
    tagB();
    EXPECT_EQ("300833b2", inventoryEpc());
    EXPECT_EQ("300833b3", inventoryEpc());
    EXPECT_EQ("300833b2", inventoryEpc());
}

TEST_F(UhfTags, TheSelectedEpcDecidesWhichTagAnswers)
{
    tagA();
    tagB();
    EXPECT_EQ("e2801105000000000000000b", tid(kEpcB));
    EXPECT_EQ("e2801105000000000000000a", tid(kEpcA));
    unsigned char unknown[] = {0x99, 0x99};
    int n = 0;
    unsigned char d[12];
    EXPECT_EQ(-9, api.RK_G2_Read(1, 2, unknown, 2, 0, 12, 0, &n, d));
}

TEST_F(UhfTags, InventoryThresholdHidesWeakTags)
{
    place({{"epc", "AAAA"}, {"rssi", "50"}});
    ASSERT_EQ(1, api.RK_SetInventoryThreshold(1, 60));
    int n = -7, len = -7;
    unsigned char d[64];
    EXPECT_EQ(-0x15, api.RK_G2_Inventory(1, true, 0, 12, &n, &len, d));
    ASSERT_EQ(1, api.RK_SetInventoryThreshold(1, 50));
    EXPECT_EQ(7, api.RK_G2_Inventory(1, true, 0, 12, &n, &len, d));
    EXPECT_EQ(2, len);
}

TEST_F(UhfTags, KillNeedsTheKillPassword)
{
    emu::Gen2Tag &a = tagA();
    EXPECT_EQ(-0x13, api.RK_G2_KillTag(1, 4, kEpcA, 0x01020304));
    EXPECT_EQ("0", a.get("killed"));
    EXPECT_EQ(4u, reader->log.size());   // no second try for a kill
    EXPECT_EQ(1, api.RK_G2_KillTag(1, 4, kEpcA, 0x87654321));
    EXPECT_EQ("1", a.get("killed"));
    EXPECT_EQ("", inventoryEpc());
}

TEST_F(UhfTags, LocksGuardMemory)
{
    emu::Gen2Tag &a = tagA();
    unsigned char w[2] = {0x12, 0x34};
    const unsigned int pw = 0x01020304;

    // User memory writable in the secured state only.
    ASSERT_EQ(1, api.RK_G2_SetProtected(1, 4, kEpcA, 4, 2, pw));
    EXPECT_EQ("2", a.get("lock.user"));
    EXPECT_EQ(-0xA4, api.RK_G2_Write(1, 4, kEpcA, 3, 0, 0, 2, w));
    EXPECT_EQ(1, api.RK_G2_Write(1, 4, kEpcA, 3, 0, pw, 2, w));
    EXPECT_EQ(-0x16, api.RK_G2_Write(1, 4, kEpcA, 3, 0, 0x0BADBAD0, 2, w));

    // Access password never readable or writable, for good.
    ASSERT_EQ(1, api.RK_G2_SetProtected(1, 4, kEpcA, 1, 3, pw));
    int n = 0;
    unsigned char d[4];
    EXPECT_EQ(-0xA4, api.RK_G2_Read(1, 4, kEpcA, 0, 4, 4, pw, &n, d));
    EXPECT_EQ(-0x14, api.RK_G2_SetProtected(1, 4, kEpcA, 1, 0, pw));
    EXPECT_EQ("3", a.get("lock.access"));
    // The kill password stays readable.
    EXPECT_EQ(1 + 6 + 4, api.RK_G2_Read(1, 4, kEpcA, 0, 0, 4, pw, &n, d));
    EXPECT_EQ("87654321", emu::toHex(emu::Bytes(d, d + 4)));
}

TEST_F(UhfTags, PermalockedUserBlockStaysUnwritten)
{
    emu::Gen2Tag &a = tagA();
    const unsigned int pw = 0x01020304;
    ASSERT_EQ(1, api.RK_G2_LockUser(1, 4, kEpcA, pw, 17));
    EXPECT_EQ("1", a.get("permalock.17"));
    EXPECT_EQ("0", a.get("permalock.16"));
    unsigned char w[2] = {0xAB, 0xCD};
    EXPECT_EQ(-0xA4, api.RK_G2_Write(1, 4, kEpcA, 3, 34, pw, 2, w));
    EXPECT_EQ(1, api.RK_G2_Write(1, 4, kEpcA, 3, 32, pw, 2, w));
    EXPECT_EQ("abcd0000", a.get("user").substr(64, 8));
}

TEST_F(UhfTags, UnconfirmedSelectStopsTheCommand)
{
    emu::Gen2Tag &a = tagA();
    // The reader answers the select as another reader command: result 0.
    reader->inject({emu::Fault::WrongCommand, 0xF8, {}, 1});
    EXPECT_EQ(-1, api.RK_G2_KillTag(1, 4, kEpcA, 0x87654321));
    EXPECT_EQ(std::vector<std::string>{kSelectA}, requests());
    EXPECT_EQ("0", a.get("killed"));

    // The module refuses the select.
    reader->log.clear();
    moduleFault(Kind::ErrorPacket, 0x17);
    EXPECT_EQ(-1, api.RK_G2_SetEASAlert(1, 4, kEpcA, 0x01020304, 1));
    EXPECT_EQ(1u, reader->log.size());
    EXPECT_EQ("0", a.get("eas"));

    // The select-mode command answered by another module command.
    reader->log.clear();
    moduleFault(Kind::OtherCommand, 0x0C, 1);
    EXPECT_EQ(-1, api.RK_G2_LockUser(1, 4, kEpcA, 0x01020304, 0));
    EXPECT_EQ(2u, reader->log.size());
    EXPECT_EQ("0", a.get("permalock.0"));
}

TEST_F(UhfTags, RequestsBeyondTheBuffersAreRefusedUnsent)
{
    place({{"epc", "300833B2"}, {"userwords", "64"}});
    unsigned char big[100] = {0};
    int n = 0;
    unsigned char d[8];
    EXPECT_EQ(-1, api.RK_G2_Read(1, 24, big, 2, 0, 4, 0, &n, d));     // a selection holds 22
    EXPECT_EQ(-1, api.RK_G2_KillTag(1, -1, big, 0));
    EXPECT_EQ(-1, api.RK_G2_Write(1, 4, kEpcA, 3, 0, 0, 86, big));    // 43 words
    EXPECT_EQ(-1, api.RK_G2_Write(1, 4, kEpcA, 3, 0, 0, -2, big));
    EXPECT_EQ(-1, api.RK_G2_Earse(1, 4, kEpcA, 3, 0, 200, 0));
    EXPECT_EQ(-1, api.RK_G2_WriteEPC(1, 64, big, 0));
    // Tags take whole words: an odd byte count is refused, not cut.
    EXPECT_EQ(-1, api.RK_G2_Write(1, 4, kEpcA, 3, 0, 0, 85, big));
    EXPECT_EQ(-1, api.RK_G2_WriteEPC(1, 11, big, 0));
    EXPECT_TRUE(reader->log.empty());

    // 22 EPC bytes, the most whole words the select holds, and 42 words
    // still go out. The 24-byte EPC that begins with those 22 is not the one
    // named, so its answer is no success.
    place({{"epc", "0102030405060708090A0B0C0D0E0F101112131415161718"}});
    unsigned char epc22[22];
    for (int i = 0; i < 22; i++) epc22[i] = (unsigned char)(i + 1);
    EXPECT_EQ(ULVANE_OTHER_TAG, api.RK_G2_Read(1, 22, epc22, 2, 0, 4, 0, &n, d));
    EXPECT_EQ(5u + 7 + 7 + 22 + 1, reader->log[0].request.size());
    EXPECT_EQ(3u, reader->log.size());
    EXPECT_EQ(1, api.RK_G2_Write(1, 4, kEpcA, 3, 0, 0, 84, big));
    EXPECT_EQ(5u + 7 + 9 + 84 + 1, reader->log.back().request.size());
}

TEST_F(UhfTags, ReadRetriesOnceAfterAFailure)
{
    tagA();
    moduleFault(Kind::ErrorPacket, 0x09, 2);   // the first read answer
    int n = 0;
    unsigned char d[12] = {0};
    EXPECT_EQ(1 + 6 + 12, api.RK_G2_Read(1, 4, kEpcA, 2, 0, 12, 0, &n, d));
    EXPECT_EQ("e2801105000000000000000a", emu::toHex(emu::Bytes(d, d + n)));
    std::vector<std::string> f = requests();
    ASSERT_EQ(6u, f.size());
    EXPECT_EQ(f[0], f[3]);
    EXPECT_EQ(f[1], f[4]);
    EXPECT_EQ(f[2], f[5]);
    EXPECT_EQ(kSelectA, f[0]);

    // A first read that succeeds is not repeated.
    reader->log.clear();
    EXPECT_GT(api.RK_G2_Read(1, 4, kEpcA, 2, 0, 12, 0, &n, d), 0);
    EXPECT_EQ(3u, reader->log.size());
}

TEST_F(UhfTags, WriteGivesTheSecondTrysCode)
{
    tagA();
    // Each write's answer follows the selection's two and the confirming read's.
    moduleFault(Kind::ErrorPacket, 0x16, 3);
    moduleFault(Kind::ErrorPacket, 0x17, 3);
    unsigned char w[2] = {0x12, 0x34};
    EXPECT_EQ(-0x17, api.RK_G2_Write(1, 4, kEpcA, 3, 0, 0, 2, w));
    EXPECT_EQ(8u, reader->log.size());
}

TEST_F(UhfTags, WriteEpcRetriesTheInventoryToo)
{
    emu::Gen2Tag &a = tagA();
    moduleFault(Kind::ErrorPacket, 0x15);   // the first inventory
    unsigned char e[4] = {0xCA, 0xFE, 0xBA, 0xBE};
    EXPECT_EQ(1, api.RK_G2_WriteEPC(1, 4, e, 0));
    EXPECT_EQ("cafebabe", a.get("epc"));
    std::vector<std::string> f = requests();
    ASSERT_EQ(7u, f.size());
    EXPECT_EQ("00 0d 00 01 f7 bb 00 22 00 00 22 7e 3e", f[0]);
    EXPECT_EQ(f[0], f[1]);
}

// A write whose answer did not tell (none came, it named no tag, or the
// module answered an error) may have renamed the tag it named, or another.
// When it covers the PC or the EPC, it
// is judged by the TID of the tag that answers by the EPC it would have
// given: the named tag's TID, success; another TID, ULVANE_OTHER_TAG; the
// named tag still without it, written again; anything else, nothing more is
// written. Tags, in the order placed (all but A out of inventories, so an
// EPC write picks A): A the named tag; B, whose EPC begins with A's; b, B
// with a TID of two words; C, which already carries the new EPC N; D, whose
// PC counts two words and whose leftover words complete A's EPC; a, A with
// a TID too short to tell it from another.
TEST_F(UhfTags, AWriteWhoseAnswerDidNotTellIsJudgedByTheNamedTagsTid)
{
    enum Loss {
        kNone,
        kLost,          // the tag takes the write, its answer is lost
        kDropped,       // no tag hears it, and no answer comes back
        kUnheard,       // no tag hears it, the module answers an error
        kError,         // the tag takes it, the module answers an error
        kLostTwice,     // kLost, and the answer to the judging read too
        kCheckError,    // kLost, and the judging read answered by a module error
        kNoTagNamed,    // the tag takes it, the answer names no tag
        kTidOfB,        // B answers the TID read that follows the confirming read
    };
    const char *kA = "e200001122334455", *kB = "e20000112233445566778899", *kN = "deadbeef00000001";
    unsigned char n[] = {0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x00, 0x00, 0x01};
    unsigned char shorter[] = {0xE2, 0x00, 0x00, 0x11};
    unsigned char w9999[] = {0x99, 0x99}, w1234[] = {0x12, 0x34};
    unsigned char pcOf2[] = {0x10, 0x00}, pcOf6[] = {0x30, 0x00}, pcKept[] = {0x20, 0x01},
                  pcOf0[] = {0x00, 0x00};
    unsigned char pcAndN[] = {0x20, 0x00, 0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x00, 0x00, 0x01};
    auto writeEpc = [&](unsigned char *e, int len) {
        return [=](Ulvane &u) { return u.RK_G2_WriteEPC(1, len, e, 0); };
    };
    auto writeA = [&](unsigned char bank, unsigned char start, unsigned char *d, int len = 2) {
        return [=](Ulvane &u) { return u.RK_G2_Write(1, 8, kEpcPrefix, bank, start, 0, len, d); };
    };
    auto eraseA = [&](unsigned char start) {
        return [=](Ulvane &u) { return u.RK_G2_Earse(1, 8, kEpcPrefix, 1, start, 2, 0); };
    };
    // Module answers before the write's: the inventory of an EPC write, the
    // selection's two, the confirming read, and for a renaming write the
    // TID read.
    const int kEpcWrite = 5, kWrite = 4, kKeepsName = 3;
    struct Row {
        const char *name;
        const char *field;
        std::function<int(Ulvane &)> call;
        Loss loss;
        int at;
        int result;
        const char *aEpc, *aPc;               // A afterwards
        const char *commands;                 // module commands, in order
        std::vector<std::string> selections;  // the EPC each selection named
    } rows[] = {
        {"EPC write, answer lost", "AB", writeEpc(n, 8), kLost, kEpcWrite, 1, kN, "2000",
         "22 0c 12 39 39 49 0c 12 39", {kA, kN}},
        {"PC and EPC by Write, answer lost", "AB", writeA(1, 2, pcAndN, 10), kLost, kWrite, 1, kN,
         "2000", "0c 12 39 39 49 0c 12 39", {kA, kN}},
        {"EPC bank word 5, answer lost", "AB", writeA(1, 10, w9999), kLost, kWrite, 1,
         "e200001122339999", "2000", "0c 12 39 39 49 0c 12 39", {kA, "e200001122339999"}},
        {"erase of EPC word 5, answer lost", "AB", eraseA(10), kLost, kWrite, 1,
         "e200001122330000", "2000", "0c 12 39 39 49 0c 12 39", {kA, "e200001122330000"}},
        {"EPC write, answer naming no tag", "AB", writeEpc(n, 8), kNoTagNamed, kEpcWrite, 1, kN,
         "2000", "22 0c 12 39 39 49 0c 12 39", {kA, kN}},
        {"PC kept at four words, answer lost", "AB", writeA(1, 2, pcKept), kLost, kWrite, 1, kA,
         "2001", "0c 12 39 39 49 0c 12 39", {kA, kA}},
        // The module's error tells no more than a lost answer.
        {"EPC write taken, answered by an error, A alone", "A", writeEpc(n, 8), kError,
         kEpcWrite, 1, kN, "2000", "22 0c 12 39 39 49 0c 12 39", {kA, kN}},
        {"EPC write taken, answered by an error, b behind A", "Ab", writeEpc(n, 8), kError,
         kEpcWrite, 1, kN, "2000", "22 0c 12 39 39 49 0c 12 39", {kA, kN}},
        // Another tag answers the confirming read: nothing is written.
        {"EPC write, B first", "BA", writeEpc(n, 8), kNone, 0, ULVANE_OTHER_TAG, kA, "2000",
         "22 0c 12 39", {kA}},
        {"EPC write, b first", "bA", writeEpc(n, 8), kNone, 0, ULVANE_OTHER_TAG, kA, "2000",
         "22 0c 12 39", {kA}},
        {"PC and EPC by Write, b first", "bA", writeA(1, 2, pcAndN, 10), kNone, 0,
         ULVANE_OTHER_TAG, kA, "2000", "0c 12 39", {kA}},
        {"erase of EPC word 5, b first", "bA", eraseA(10), kNone, 0, ULVANE_OTHER_TAG, kA, "2000",
         "0c 12 39", {kA}},
        {"PC kept, B first", "BA", writeA(1, 2, pcKept), kLost, kWrite, ULVANE_OTHER_TAG, kA,
         "2000", "0c 12 39", {kA}},
        {"EPC write, D first", "DA", writeEpc(n, 8), kNone, 0, ULVANE_OTHER_TAG, kA, "2000",
         "22 0c 12 39", {kA}},
        {"PC and EPC by Write, TID read answered by B", "AB", writeA(1, 2, pcAndN, 10), kTidOfB,
         kWrite - 1, ULVANE_OTHER_TAG, kA, "2000", "0c 12 39 39", {kA}},
        // C answers by N with its own TID; A never took the write.
        {"EPC write not carried out, C carrying N", "AC", writeEpc(n, 8), kDropped, kEpcWrite,
         ULVANE_OTHER_TAG, kA, "2000", "22 0c 12 39 39 49 0c 12 39", {kA, kN}},
        // A answers by the shorter EPC with its TID, without the write: again.
        {"shortening EPC write not carried out, A alone", "A", writeEpc(shorter, 4), kDropped,
         kEpcWrite, 1, "e2000011", "1000", "22 0c 12 39 39 49 0c 12 39 0c 12 39 39 49",
         {kA, "e2000011", kA}},
        {"PC of two words not carried out, A alone", "A", writeA(1, 2, pcOf2), kDropped, kWrite, 1,
         "e2000011", "1000", "0c 12 39 39 49 0c 12 39 0c 12 39 39 49", {kA, "e2000011", kA}},
        // Whatever tells nothing: nothing written again. An error answer is
        // judged whether or not the tag took the write.
        {"EPC write not carried out, no tag carrying N", "AB", writeEpc(n, 8), kDropped,
         kEpcWrite, -1, kA, "2000", "22 0c 12 39 39 49 0c 12 39", {kA, kN}},
        {"EPC write unheard, answered by an error", "AB", writeEpc(n, 8), kUnheard, kEpcWrite,
         -9, kA, "2000", "22 0c 12 39 39 49 0c 12 39", {kA, kN}},
        {"answers to the write and the judging read lost", "AB", writeEpc(n, 8), kLostTwice,
         kEpcWrite, -1, kN, "2000", "22 0c 12 39 39 49 0c 12 39", {kA, kN}},
        {"judging read answered by error 0x09", "AB", writeEpc(n, 8), kCheckError, 0x09, -1, kN,
         "2000", "22 0c 12 39 39 49 0c 12 39", {kA, kN}},
        {"judging read answered by error 0x16", "AB", writeEpc(n, 8), kCheckError, 0x16, -1, kN,
         "2000", "22 0c 12 39 39 49 0c 12 39", {kA, kN}},
        {"judging read answered by error 0xA3", "AB", writeEpc(n, 8), kCheckError, 0xA3, -1, kN,
         "2000", "22 0c 12 39 39 49 0c 12 39", {kA, kN}},
        // The TID read could not take A's TID: the write goes, unjudged.
        {"TID too short to tell, answer lost", "aB", writeEpc(n, 8), kLost, kEpcWrite, -1, kN,
         "2000", "22 0c 12 39 39 49", {kA}},
        {"TID too short to tell, answered", "aB", writeEpc(n, 8), kNone, 0, 1, kN, "2000",
         "22 0c 12 39 39 49", {kA}},
        // No EPC to read by: six words, two of them never named; or none.
        {"PC of six words, answer lost", "AB", writeA(1, 2, pcOf6), kLost, kWrite, -1,
         "e20000112233445500000000", "3000", "0c 12 39 39 49", {kA}},
        {"PC of no words, answer lost", "AB", writeA(1, 2, pcOf0), kLost, kWrite, -1, "", "0000",
         "0c 12 39 39 49", {kA}},
        // The neighbours: writes that leave the name alone go again by the
        // named EPC, after an error answer too.
        {"user memory, answer lost", "AB", writeA(3, 0, w1234), kLost, kKeepsName, 1, kA, "2000",
         "0c 12 39 49 0c 12 39 49", {kA, kA}},
        {"user memory unheard, answered by an error", "AB", writeA(3, 0, w1234), kUnheard,
         kKeepsName, 1, kA, "2000", "0c 12 39 49 0c 12 39 49", {kA, kA}},
        {"EPC bank word 6, past A's EPC, answer lost", "AB", writeA(1, 12, w1234), kLost,
         kKeepsName, 1, kA, "2000", "0c 12 39 49 0c 12 39 49", {kA, kA}},
    };
    for (auto &r : rows) {
        SCOPED_TRACE(r.name);
        TearDown();
        SetUp();
        emu::Gen2Tag *a = nullptr;
        std::vector<std::pair<emu::Gen2Tag *, std::string>> others;
        for (const char *t = r.field; *t; ++t) {
            switch (*t) {
            case 'A': a = &place({{"epc", kA}}); break;
            case 'a': a = &place({{"epc", kA}, {"tid", "E2801105"}}); break;
            case 'B': others.push_back({&place({{"epc", kB}, {"inventory", "0"}}), ""}); break;
            case 'b':
                others.push_back({&place({{"epc", kB}, {"tid", "E2801105"}, {"inventory", "0"}}), ""});
                break;
            case 'C': others.push_back({&place({{"epc", kN}, {"inventory", "0"}}), ""}); break;
            case 'D':
                others.push_back({&place({{"epc", kA}, {"pc", "1000"}, {"inventory", "0"}}), ""});
                break;
            }
        }
        for (auto &o : others) o.second = snapshot(*o.first);
        switch (r.loss) {
        case kNone: break;
        case kLost: moduleFault(Kind::Lost, 0, r.at); break;
        case kDropped: moduleFault(Kind::Dropped, 0, r.at); break;
        case kUnheard: moduleFault(Kind::Unheard, 0x09, r.at); break;
        case kError: moduleFault(Kind::ErrorPacket, 0x10, r.at); break;
        case kNoTagNamed:   // UL 0: no PC, no EPC
            moduleFault(Kind::Raw, 0, r.at, 1, emu::fromHex("BB01490001004B7E"));
            break;
        case kTidOfB:   // UL 14, PC 3000, B's EPC, a TID of six words
            moduleFault(Kind::Raw, 0, r.at, 1,
                        emu::fromHex("BB0139001B0E3000E20000112233445566778899"
                                     "E2801105000000000000000B007E"));
            break;
        case kLostTwice:
            moduleFault(Kind::Lost, 0, kEpcWrite);
            moduleFault(Kind::Lost, 0, 2);   // past the judging read's selection
            break;
        case kCheckError:
            moduleFault(Kind::Lost, 0, kEpcWrite);
            moduleFault(Kind::ErrorPacket, r.at, 2);
            break;
        }
        EXPECT_EQ(r.result, r.call(api));
        EXPECT_EQ(r.aEpc, a->get("epc"));
        EXPECT_EQ(r.aPc, a->get("pc"));
        for (auto &o : others) EXPECT_EQ(o.second, snapshot(*o.first));
        EXPECT_EQ(r.commands, moduleCommands());
        EXPECT_EQ(r.selections, selections());
    }
}

// A write into the access password whose answer did not tell would, tried
// again with the old password, be refused by a tag that took it, and the
// caller would be told the old password stands. So it is judged first by
// reading the password back: with the new one, showing it, the write
// landed; with the old one, showing it, it never did and goes again;
// anything else, nothing more is written. Tag A's access password is
// 11111111 unless the row says otherwise.
TEST_F(UhfTags, AWriteIntoTheAccessPasswordWhoseAnswerDidNotTellIsReadBack)
{
    unsigned char pw2[] = {0x22, 0x22, 0x22, 0x22}, word3[] = {0x22, 0x22},
                  kill[] = {0x33, 0x33, 0x33, 0x33};
    auto write = [&](unsigned char start, unsigned char *d, int len, unsigned int pw) {
        return [=](Ulvane &u) { return u.RK_G2_Write(1, 4, kEpcA, 0, start, pw, len, d); };
    };
    auto erase = [&](unsigned char start, int len, unsigned int pw) {
        return [=](Ulvane &u) { return u.RK_G2_Earse(1, 4, kEpcA, 0, start, len, pw); };
    };
    const unsigned int old = 0x11111111;
    // Module answers before the write's: the selection's two, the confirming read.
    const int kWrite = 3;
    struct Fault {
        Kind kind;
        int value, after;
    };
    struct Row {
        const char *name;
        const char *accessPw;   // A's before the call
        std::function<int(Ulvane &)> call;
        std::vector<Fault> faults;
        int result;
        const char *reserved;   // A's reserved bank afterwards
        const char *commands;
    } rows[] = {
        {"taken, answer lost", "11111111", write(4, pw2, 4, old), {{Kind::Lost, 0, kWrite}}, 1,
         "0000000022222222", "0c 12 39 49 0c 12 39"},
        {"taken, answered by an error", "11111111", write(4, pw2, 4, old),
         {{Kind::ErrorPacket, 0x10, kWrite}}, 1, "0000000022222222", "0c 12 39 49 0c 12 39"},
        {"taken, answer naming no tag", "11111111", write(4, pw2, 4, old),
         {{Kind::Raw, 0, kWrite}}, 1, "0000000022222222", "0c 12 39 49 0c 12 39"},
        {"word 3 alone taken, answer lost", "11111111", write(6, word3, 2, old),
         {{Kind::Lost, 0, kWrite}}, 1, "0000000011112222", "0c 12 39 49 0c 12 39"},
        {"taken from password 0, answer lost", "00000000", write(4, pw2, 4, 0),
         {{Kind::Lost, 0, kWrite}}, 1, "0000000022222222", "0c 12 39 49 0c 12 39"},
        {"erased to 0, answer lost, no second try", "11111111", erase(4, 4, old),
         {{Kind::Lost, 0, kWrite}}, 1, "0000000000000000", "0c 12 39 49 0c 12 39"},
        // The old password still reads back: the write goes again.
        {"not heard, no answer", "11111111", write(4, pw2, 4, old), {{Kind::Dropped, 0, kWrite}},
         1, "0000000022222222", "0c 12 39 49 0c 12 39 39 0c 12 39 49"},
        {"not heard, answered by an error", "11111111", write(4, pw2, 4, old),
         {{Kind::Unheard, 0x09, kWrite}}, 1, "0000000022222222",
         "0c 12 39 49 0c 12 39 39 0c 12 39 49"},
        {"erase not heard, no second try", "11111111", erase(4, 4, old),
         {{Kind::Dropped, 0, kWrite}}, -1, "0000000011111111", "0c 12 39 49 0c 12 39 39"},
        // Neither password reads back: nothing more is written.
        {"taken, answers to the write and the first judging read lost", "11111111",
         write(4, pw2, 4, old), {{Kind::Lost, 0, kWrite}, {Kind::Lost, 0, 2}}, -1,
         "0000000022222222", "0c 12 39 49 0c 12 39 39"},
        {"not heard, both judging reads answered by errors", "11111111", write(4, pw2, 4, old),
         {{Kind::Dropped, 0, kWrite}, {Kind::ErrorPacket, 0x09, 2}, {Kind::ErrorPacket, 0x09, 0}},
         -1, "0000000011111111", "0c 12 39 49 0c 12 39 39"},
        {"a wrong password refused", "44444444", write(4, pw2, 4, old), {}, -0x16,
         "0000000044444444", "0c 12 39 49 0c 12 39 39"},
        // The neighbours: a write into the kill password goes again as it was.
        {"kill password, answer lost", "11111111", write(0, kill, 4, old),
         {{Kind::Lost, 0, kWrite}}, 1, "3333333311111111", "0c 12 39 49 0c 12 39 49"},
        {"kill password, answered by an error", "11111111", write(0, kill, 4, old),
         {{Kind::Unheard, 0x09, kWrite}}, 1, "3333333311111111", "0c 12 39 49 0c 12 39 49"},
    };
    for (auto &r : rows) {
        SCOPED_TRACE(r.name);
        TearDown();
        SetUp();
        emu::Gen2Tag &b = tag(kEpcLongerHex, "bbbbbbbb");
        emu::Gen2Tag &a = place({{"epc", "300833B2"}, {"accesspw", r.accessPw}});
        const std::string bAll = snapshot(b);
        for (auto &f : r.faults)   // UL 0: no PC, no EPC
            moduleFault(f.kind, f.value, f.after, 1, emu::fromHex("BB01490001004B7E"));
        EXPECT_EQ(r.result, r.call(api));
        EXPECT_EQ(r.reserved, a.get("reserved"));
        EXPECT_EQ(bAll, snapshot(b));
        EXPECT_EQ(r.commands, moduleCommands());
    }
}

// Calls the tag could not take as meant: a change without a mask, an
// unknown lock action or area, a byte position or length that is no whole
// word, a write of nothing. Each is refused with nothing sent; beside them,
// their neighbours go out.
TEST_F(UhfTags, CallsTheTagCannotTakeAsMeantAreRefusedUnsent)
{
    emu::Gen2Tag &a = tagA();
    emu::Gen2Tag &b = tagB();
    const std::string beforeA = snapshot(a), beforeB = snapshot(b);
    const unsigned int pw = 0x01020304, killPw = 0x87654321;
    unsigned char w[2] = {0x12, 0x34};
    unsigned char w4[4] = {0xCC, 0xDD, 0xEE, 0xFF};
    int n = 0;
    unsigned char d[8];
    struct Row {
        const char *name;
        std::function<int(Ulvane &)> call;
    } rows[] = {
        {"write, EPCLen 0", [&](Ulvane &u) { return u.RK_G2_Write(1, 0, kEpcA, 3, 0, pw, 2, w); }},
        {"erase, EPCLen 0", [&](Ulvane &u) { return u.RK_G2_Earse(1, 0, kEpcA, 3, 0, 2, pw); }},
        {"write EPC, EPCLen 0", [&](Ulvane &u) { return u.RK_G2_WriteEPC(1, 0, w, pw); }},
        {"kill, EPCLen 0", [&](Ulvane &u) { return u.RK_G2_KillTag(1, 0, kEpcA, killPw); }},
        {"lock, EPCLen 0", [&](Ulvane &u) { return u.RK_G2_SetProtected(1, 0, kEpcA, 4, 2, pw); }},
        {"read protect, EPCLen 0", [&](Ulvane &u) { return u.RK_G2_SetReadProtectedWithEPC(1, 0, kEpcA, pw); }},
        {"EAS, EPCLen 0", [&](Ulvane &u) { return u.RK_G2_SetEASAlert(1, 0, kEpcA, pw, 1); }},
        {"lock user block, EPCLen 0", [&](Ulvane &u) { return u.RK_G2_LockUser(1, 0, kEpcA, pw, 0); }},
        {"lock action 4", [&](Ulvane &u) { return u.RK_G2_SetProtected(1, 4, kEpcA, 2, 4, pw); }},
        {"lock action 5", [&](Ulvane &u) { return u.RK_G2_SetProtected(1, 4, kEpcA, 1, 5, pw); }},
        {"lock action 7", [&](Ulvane &u) { return u.RK_G2_SetProtected(1, 4, kEpcA, 4, 7, pw); }},
        {"lock action -1", [&](Ulvane &u) {
            return u.RK_G2_SetProtected(1, 4, kEpcA, 0, (unsigned char)-1, pw); }},
        // Areas past user memory would send a lock that changes nothing.
        {"lock area 5", [&](Ulvane &u) { return u.RK_G2_SetProtected(1, 4, kEpcA, 5, 1, pw); }},
        {"lock area 6", [&](Ulvane &u) { return u.RK_G2_SetProtected(1, 4, kEpcA, 6, 1, pw); }},
        {"lock area 255", [&](Ulvane &u) { return u.RK_G2_SetProtected(1, 4, kEpcA, 255, 1, pw); }},
        // Tags are addressed in words: an odd byte would be taken as the word below.
        {"read from byte 1 (would answer from byte 0)",
         [&](Ulvane &u) { return u.RK_G2_Read(1, 4, kEpcA, 3, 1, 4, pw, &n, d); }},
        {"read of 3 bytes (would answer 2)",
         [&](Ulvane &u) { return u.RK_G2_Read(1, 4, kEpcA, 3, 0, 3, pw, &n, d); }},
        {"write from byte 5 (would write bytes 4 and 5)",
         [&](Ulvane &u) { return u.RK_G2_Write(1, 4, kEpcA, 3, 5, pw, 4, w4); }},
        {"erase from byte 7 (would zero bytes 6 and 7)",
         [&](Ulvane &u) { return u.RK_G2_Earse(1, 4, kEpcA, 3, 7, 2, pw); }},
        {"erase of 3 bytes (would zero 2)",
         [&](Ulvane &u) { return u.RK_G2_Earse(1, 4, kEpcA, 3, 10, 3, pw); }},
        {"erase of 1 byte (would erase nothing and answer 1)",
         [&](Ulvane &u) { return u.RK_G2_Earse(1, 4, kEpcA, 3, 0, 1, pw); }},
        // Nothing to write.
        {"erase of 0 bytes", [&](Ulvane &u) { return u.RK_G2_Earse(1, 4, kEpcA, 3, 0, 0, pw); }},
        {"write of 0 bytes", [&](Ulvane &u) { return u.RK_G2_Write(1, 4, kEpcA, 3, 0, pw, 0, w); }},
    };
    for (auto &r : rows) {
        SCOPED_TRACE(r.name);
        reader->log.clear();
        EXPECT_EQ(-1, r.call(api));
        EXPECT_EQ(std::vector<std::string>{}, requests());
        EXPECT_EQ(beforeA, snapshot(a));
        EXPECT_EQ(beforeB, snapshot(b));
    }

    // The neighbours: even positions and lengths, area 4.
    reader->log.clear();
    EXPECT_EQ(1, api.RK_G2_Write(1, 4, kEpcA, 3, 4, pw, 4, w4));
    EXPECT_EQ(1, api.RK_G2_Earse(1, 4, kEpcA, 3, 6, 2, pw));
    EXPECT_EQ("00000000ccdd0000", a.get("user").substr(0, 16));
    EXPECT_EQ(1 + 6 + 4, api.RK_G2_Read(1, 4, kEpcA, 3, 4, 4, pw, &n, d));
    EXPECT_EQ("ccdd0000", emu::toHex(emu::Bytes(d, d + n)));
    EXPECT_EQ(1, api.RK_G2_SetProtected(1, 4, kEpcA, 4, 2, pw));
    EXPECT_EQ("2", a.get("lock.user"));
    // Each three frames, and the confirming read of each change.
    EXPECT_EQ(4u * 3 + 3, reader->log.size());
    EXPECT_EQ(beforeB, snapshot(b));
}

// Tag A's EPC begins tag B's, so a selection of A by its whole EPC matches B
// too, and B, placed first, answers. Each command addressed to A then fails
// with ULVANE_OTHER_TAG after one read through the selection, whatever the
// tags' TIDs: a read hands nothing out as A's, and a change goes out to
// neither tag. Beside it the same command goes through when addressed to B
// with both tags in the field, and when addressed to A alone in the field.
TEST_F(UhfTags, ACommandAnsweredByATagThatOnlyBeginsWithTheNamedEpcFails)
{
    // Serialised (the default), of two words (class and model only), of one.
    for (const char *tid : {(const char *)nullptr, "E2801105", "E280"}) {
      for (auto &r : epcCommands()) {
        SCOPED_TRACE(std::string(r.name) + ", TID " + (tid ? tid : "of six words"));
        // A read succeeds with the answer's length: UL, PC, EPC, 4 data bytes.
        auto success = [&](int epcLen) { return r.after ? 1 : 1 + 2 + epcLen + 4; };
        auto handedOut = [&](const char *user) { return std::string(r.after ? "" : user); };
        auto took = [&](const emu::Gen2Tag &t, const std::string &was) {
            return r.after ? t.get(r.key).rfind(r.after, 0) == 0 : t.get(r.key) == was;
        };
        std::string out;

        // A named, B answering: the selection is A's whole EPC, no second try.
        TearDown();
        SetUp();
        emu::Gen2Tag &b = tag(kEpcLongerHex, "bbbbbbbb", tid);
        emu::Gen2Tag &a = tag(kEpcPrefixHex, "aaaaaaaa", tid);
        const std::string aAll = snapshot(a), bAll = snapshot(b);
        unsigned char epc[62];
        std::fill(epc, epc + sizeof epc, 0x5A);
        std::copy(kEpcPrefix, kEpcPrefix + 8, epc);
        const emu::Bytes named(epc, epc + sizeof epc);
        EXPECT_EQ(ULVANE_OTHER_TAG, r.call(api, epc, 8, out));
        EXPECT_EQ("", out);
        EXPECT_EQ(named, emu::Bytes(epc, epc + sizeof epc));
        EXPECT_EQ("0c 12 39", moduleCommands());
        std::vector<std::string> f = requests();
        f.resize(2);
        EXPECT_EQ(kSelectPrefix, f[0]);
        EXPECT_EQ(kDoSelect, f[1]);
        EXPECT_EQ(aAll, snapshot(a));
        EXPECT_EQ(bAll, snapshot(b));

        // B named, both in the field: only B matches.
        TearDown();
        SetUp();
        emu::Gen2Tag &b2 = tag(kEpcLongerHex, "bbbbbbbb", tid);
        emu::Gen2Tag &a2 = tag(kEpcPrefixHex, "aaaaaaaa", tid);
        const std::string bWas = b2.get(r.key);
        EXPECT_EQ(success(12), r.call(api, kEpcLonger, 12, out));
        EXPECT_EQ(handedOut("bbbbbbbb"), out);
        EXPECT_EQ(aAll, snapshot(a2));
        EXPECT_TRUE(took(b2, bWas)) << b2.get(r.key);

        // A named, alone in the field.
        TearDown();
        SetUp();
        out.clear();
        emu::Gen2Tag &a3 = tag(kEpcPrefixHex, "aaaaaaaa", tid);
        const std::string aWas = a3.get(r.key);
        EXPECT_EQ(success(8), r.call(api, kEpcPrefix, 8, out));
        EXPECT_EQ(handedOut("aaaaaaaa"), out);
        EXPECT_TRUE(took(a3, aWas)) << a3.get(r.key);
        EXPECT_EQ(r.frames, reader->log.size());
      }
    }
}

// A confirming read that tells nothing (no answer, a module error of any
// code, an answer naming no tag) stops the change: nothing goes out, and
// the read's failure is the result. With B first, a command sent all the
// same would have changed B. A call with a second try confirms again: with
// B first that read names B; with A alone it names A, and A takes the
// change.
TEST_F(UhfTags, AConfirmingReadThatTellsNothingSendsNothing)
{
    const struct {
        const char *name;
        Kind kind;
        int value;
        emu::Bytes raw;
        int failure;   // the call's result with one try
    } faults[] = {
        {"answer lost", Kind::Dropped, 0, {}, -1},
        {"module error 0x09", Kind::Unheard, 0x09, {}, -0x09},
        {"module error 0xA3", Kind::Unheard, 0xA3, {}, -0xA3},
        {"module error 0x10", Kind::Unheard, 0x10, {}, -0x10},
        {"answer naming no tag", Kind::Raw, 0, emu::fromHex("BB01390001003B7E"), -2},
    };
    for (auto &flt : faults) {
        for (auto &r : epcCommands()) {
            if (!r.after)
                continue;   // a read changes nothing
            for (bool bFirst : {true, false}) {
                SCOPED_TRACE(std::string(flt.name) + ", " + r.name + (bFirst ? ", B first" : ", A alone"));
                TearDown();
                SetUp();
                emu::Gen2Tag *b = bFirst ? &tag(kEpcLongerHex, "bbbbbbbb") : nullptr;
                emu::Gen2Tag &a = tag(kEpcPrefixHex, "aaaaaaaa");
                const std::string aAll = snapshot(a), bAll = b ? snapshot(*b) : "";
                moduleFault(flt.kind, flt.value, 2, 1, flt.raw);   // past the selection's two
                std::string out;
                const int rt = r.call(api, kEpcPrefix, 8, out);
                if (b) {
                    EXPECT_EQ(bAll, snapshot(*b));
                }
                if (!r.secondTry) {
                    EXPECT_EQ(flt.failure, rt);
                    EXPECT_EQ("0c 12 39", moduleCommands());
                    EXPECT_EQ(aAll, snapshot(a));
                } else if (bFirst) {
                    EXPECT_EQ(ULVANE_OTHER_TAG, rt);
                    EXPECT_EQ("0c 12 39 0c 12 39", moduleCommands());
                    EXPECT_EQ(aAll, snapshot(a));
                } else {
                    EXPECT_EQ(1, rt);
                    EXPECT_EQ(0u, a.get(r.key).rfind(r.after, 0)) << a.get(r.key);
                }
            }
        }
    }
}

// An EPC is whole words, so an odd EPCLen can name no tag. Each call that
// addresses a tag by its EPC refuses it with nothing sent, though B's EPC
// begins with those bytes; both tags stay as they were. Beside it, the whole
// words of B's EPC name B, and B takes the command.
TEST_F(UhfTags, AnOddEpcLengthNamesNoTagAndSendsNothing)
{
    for (auto &r : epcCommands()) {
        SCOPED_TRACE(r.name);
        TearDown();
        SetUp();
        emu::Gen2Tag &b = tag(kEpcLongerHex, "bbbbbbbb");
        emu::Gen2Tag &a = tag(kEpcPrefixHex, "aaaaaaaa");
        const std::string aWas = snapshot(a), bWas = snapshot(b);
        unsigned char epc[23];
        std::fill(epc, epc + sizeof epc, 0x5A);
        std::copy(kEpcLonger, kEpcLonger + sizeof kEpcLonger, epc);
        std::string out;
        for (int n = 1; n <= 23; n += 2) {
            SCOPED_TRACE(n);
            EXPECT_EQ(-1, r.call(api, epc, n, out));
        }
        EXPECT_EQ("", out);
        EXPECT_EQ(std::vector<std::string>{}, requests());
        EXPECT_EQ(aWas, snapshot(a));
        EXPECT_EQ(bWas, snapshot(b));

        EXPECT_GT(r.call(api, epc, 12, out), 0);
        if (r.after)
            EXPECT_EQ(0u, b.get(r.key).rfind(r.after, 0)) << b.get(r.key);
        else
            EXPECT_EQ("bbbbbbbb", out);
        EXPECT_EQ(aWas, snapshot(a));
    }
}

TEST_F(UhfTags, EasMarksTheTag)
{
    emu::Gen2Tag &a = tagA();
    unsigned char eas = 9;
    ASSERT_EQ(1, api.RK_G2_TestEASAlert(1, &eas));
    EXPECT_EQ(0, eas);
    EXPECT_EQ(-0x16, api.RK_G2_SetEASAlert(1, 4, kEpcA, 0x11111111, 1));
    ASSERT_EQ(1, api.RK_G2_SetEASAlert(1, 4, kEpcA, 0x01020304, 1));
    EXPECT_EQ("1", a.get("eas"));
    ASSERT_EQ(1, api.RK_G2_TestEASAlert(1, &eas));
    EXPECT_EQ(1, eas);
}

TEST_F(UhfTags, TwoObjectsShareTheLink)
{
    tagA();
    Ulvane other;
    EXPECT_EQ(1, other.RK_GetReaderID(0));
    EXPECT_EQ(1, other.RK_USBHIDFree());
    EXPECT_EQ(-1, api.RK_GetReaderID(0));
}

}  // namespace
