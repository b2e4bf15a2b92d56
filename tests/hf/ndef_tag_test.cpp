// NDEF messages laid onto and read back from emulated MIFARE Classic 1K
// cards and NTAG tags, through the library's message holder.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "hf_fixture.h"

namespace {

using emu::Bytes;
using emu::Emulator;
using emu::Fault;
using emu::FaultSpec;
using hftest::kAddress;

// Data of blocks 1 and 2 in sector 0, written by every Classic save as the expected command lists
// show.
const char *kMad1 = "140103e103e103e103e103e103e103e1";
const char *kMad2 = "03e103e103e103e103e103e103e103e1";
// Written to block 3, and compared with the card after each save.
const char *kMadTrailer = "a0a1a2a3a4a5787788c1ffffffffffff";
// Written to the last block of each sector the message uses, 7 and 11 here.
const char *kNdefTrailer = "d3f7d3f7d3f77f078840ffffffffffff";
// Mode byte of each authentication frame: 28, mode, block, key.
const char *kAuth = "61";              // key B
// Key the authentication frames carry unless RK_NDEF_SetKey gives another.
const char *kTransport = "ffffffffffff";

// The library's holder is shared by all Holvex objects, so each test frees and creates it anew,
// adds records with RK_NDEF_AddRecord, then calls Save or Read.
class NdefTag : public hftest::HfReader {
protected:
    void SetUp() override
    {
        HfReader::SetUp();
        hv.RK_NDEF_Free();
        ASSERT_EQ(hv.RK_NDEF_Initial(), 1);
    }
    void TearDown() override
    {
        hv.RK_NDEF_Free();
        HfReader::TearDown();
    }
    // Throws on an unknown kind, since the returned reference can't be made from a null card.
    emu::Card &place(const std::string &kind, std::map<std::string, std::string> params = {})
    {
        auto card = Emulator::makeCard(kind, params);
        if (!card) throw std::runtime_error(kind + " card kind not registered");
        reader->place(card);
        return *card;
    }
    // One Text record whose message TLV is `total` bytes long.
    void textMessageOf(int total)
    {
        // 10 TLV bytes are not text: 03 L, record header D1 01 P 54, 02 'e' 'n', and FE; total 20
        // gives 10 text bytes, "abcdefghij".
        std::string text(size_t(total - 10), 'x');
        // Letters cycle a to z so each byte's place can be read off the expected blocks.
        for (size_t i = 0; i < text.size(); ++i) text[i] = char('a' + i % 26);
        ASSERT_EQ(hv.RK_NDEF_AddRecord(0, int(text.size()), (const unsigned char *)text.data()), 1);
    }
    // "cmd data" of each request in the log (command byte, then data).
    std::vector<std::string> commands() const
    {
        std::vector<std::string> out;
        for (const auto &e : reader->log) {
            // Each frame is 2 length bytes, 2 address bytes, command, data, check byte; offset 4
            // is the command and the check byte is dropped.
            const Bytes &f = e.request;
            out.push_back(emu::toHex(Bytes(f.begin() + 4, f.begin() + 5)) + " " +
                          emu::toHex(Bytes(f.begin() + 5, f.end() - 1)));
        }
        return out;
    }
    // Authentication with key B and the transport key: auth(4) is "28 6104ffffffffffff".
    static std::string auth(int block) { return std::string("28 ") + kAuth + hexByte(block) + kTransport; }
    // A block number and 32 hex digits of data; read(block) sends only the block number.
    static std::string write(int block, const std::string &data) { return "2a " + hexByte(block) + data; }
    static std::string read(int block) { return "29 " + hexByte(block); }
    static std::string hexByte(int b) { return emu::toHex(Bytes{uint8_t(b)}); }
    std::vector<std::string> records()
    {
        std::vector<std::string> out;
        unsigned char uri = 0, s[255];
        int len = 0;
        // Stops at the first index for which GetRecord does not return 1, giving each record as
        // "uri:text".
        for (int i = 0; hv.RK_NDEF_GetRecord(i, &uri, &len, s) == 1; ++i)
            out.push_back(std::to_string(uri) + ":" + std::string((char *)s, len));
        return out;
    }
};

// The first request of every Save and Read.
const std::string kStart = "22 26";   // request idle cards
// Save selects with 24 00 and Read with 24 01, as every expected list shows.
const std::string kSelectW = "24 00", kSelectR = "24 01";
// The capability container (READ of page 3) and GET_VERSION of a Type 2 tag.
const std::string kReadCC = "c0 10053003", kGetVersion = "c0 100560";

TEST_F(NdefTag, EmptyMessageOnClassic)
{
    // Block 5 gets a marker so the test sees that only the blocks the message needs are written.
    emu::Card &card = place("mifare1k", {{"block.5", "55555555555555555555555555555555"}});
    ASSERT_EQ(hv.RK_NDEF_Save(kAddress), 1);
    // The message 03 00 FE follows two 00 bytes in block 4, one block suffices, and block 7,
    // sector 1's trailer, comes after it.
    const std::vector<std::string> want = {
        kStart, kSelectW, auth(1), write(1, kMad1), write(2, kMad2), write(3, kMadTrailer), auth(4),
        write(4, "00000300fe0000000000000000000000"), write(7, kNdefTrailer)};
    EXPECT_EQ(commands(), want);
    EXPECT_EQ(card.get("block.4"), "00000300fe0000000000000000000000");
    EXPECT_EQ(card.get("block.5"), "55555555555555555555555555555555");
    EXPECT_EQ(card.get("block.7"), kNdefTrailer);
}

TEST_F(NdefTag, ClassicBlocksFollowTheMessageLength)
{
    struct Row {
        int length;
        std::vector<std::string> tail;   // after the directory blocks
    };
    // Message bytes are a..z text after 03 L D1 01 P 54 02 65 6E.
    const std::vector<Row> rows = {
        {20, {auth(4), write(4, "0000" "0311d1010d5402656e" "6162636465"),
              write(5, "666768696a" "fe" "00000000000000000000"), write(7, kNdefTrailer)}},
        {46, {auth(4), write(4, "0000" "032bd101275402656e" "6162636465"),
              write(5, "666768696a6b6c6d6e6f707172737475"),
              write(6, "767778797a6162636465666768696a" "fe"), write(7, kNdefTrailer)}},
        {50, {auth(4), write(4, "0000" "032fd1012b5402656e" "6162636465"),
              write(5, "666768696a6b6c6d6e6f707172737475"),
              write(6, "767778797a6162636465666768696a6b"), write(7, kNdefTrailer), auth(8),
              write(8, "6c6d6e" "fe" "000000000000000000000000"), write(11, kNdefTrailer)}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.length);
        // Each row takes a fresh card and holder so earlier rows leave no blocks or records
        // behind.
        reader->clearField();
        emu::Card &card = place("mifare1k", {{"block.6", "66666666666666666666666666666666"}});
        hv.RK_NDEF_ClearRecords();
        textMessageOf(row.length);
        reader->log.clear();
        ASSERT_EQ(hv.RK_NDEF_Save(kAddress), 1);
        std::vector<std::string> want = {kStart, kSelectW, auth(1), write(1, kMad1), write(2, kMad2),
                                         write(3, kMadTrailer)};
        want.insert(want.end(), row.tail.begin(), row.tail.end());
        EXPECT_EQ(commands(), want);
        // With 20 bytes only blocks 4 and 5 are written, so block 6 keeps its marker.
        if (row.length == 20) {
            EXPECT_EQ(card.get("block.6"), "66666666666666666666666666666666");
        }
    }
}

TEST_F(NdefTag, ClassicReadStopsAtTheTerminator)
{
    struct Row {
        const char *block4, *block5, *block6;
        std::vector<std::string> reads;
        int result;
        std::vector<std::string> recs;
    };
    const std::vector<Row> rows = {
        {"00000309d101055402656e6869fe00", "", "", {auth(4), read(4)}, 1, {"0:hi"}},
        {"00000320d1011c5402656e6162636465", "666768696a6b6c6d6e6f707172737475",
         "76777879fe0000000000000000000000", {auth(4), read(4), read(5), read(6)}, 1,
         {"0:abcdefghijklmnopqrstuvwxy"}},
        // The terminator is the first byte of block 5: one block is not enough.
        {"0000030cd101085402656e6162636465", "fe", "", {auth(4), read(4), read(5)}, 1, {"0:abcde"}},
        {"00000000000000000000000000000000", "", "", {auth(4), read(4)}, -1, {}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.block4);
        reader->clearField();
        place("mifare1k", {{"block.4", row.block4}, {"block.5", row.block5}, {"block.6", row.block6}});
        // The "old" record must be gone after every read, failed ones included, as each record
        // list shows.
        hv.RK_NDEF_AddRecord(1, 3, (const unsigned char *)"old");
        reader->log.clear();
        EXPECT_EQ(hv.RK_NDEF_Read(kAddress), row.result);
        std::vector<std::string> want = {kStart, kSelectR};
        want.insert(want.end(), row.reads.begin(), row.reads.end());
        EXPECT_EQ(commands(), want);
        EXPECT_EQ(records(), row.recs);
    }
}

TEST_F(NdefTag, MessagesComeBackAsWritten)
{
    // This key becomes the holder's key for Save, and every sector's key B on the card is set to
    // it.
    const unsigned char key[6] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    const unsigned char transport[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    for (const char *kind : {"mifare1k", "ntag215"}) {
        SCOPED_TRACE(kind);
        reader->clearField();
        std::map<std::string, std::string> keys;
        for (int s = 0; s < 16; ++s) keys["key." + std::to_string(s) + ".b"] = "112233445566";
        emu::Card &card = place(kind, keys);
        hv.RK_NDEF_ClearRecords();
        ASSERT_EQ(hv.RK_NDEF_SetKey(key), 1);
        textMessageOf(40);
        ASSERT_EQ(hv.RK_NDEF_AddRecord(4, 11, (const unsigned char *)"example.org"), 2);
        ASSERT_EQ(hv.RK_NDEF_AddRecord(0, 3, (const unsigned char *)"end"), 3);
        reader->log.clear();
        ASSERT_EQ(hv.RK_NDEF_Save(kAddress), 1);
        const bool classic = std::string(kind) == "mifare1k";
        if (classic) {
            // The first authentication carries the holder's key 112233445566 in place of the
            // transport key.
            EXPECT_EQ(commands()[2], "28 6101112233445566");
            // The trailers written hand key B back to the transport key.
            EXPECT_EQ(card.get("block.3"), kMadTrailer);
            EXPECT_EQ(card.get("block.11"), kNdefTrailer);
            // The trailers gave key B back the transport key, so reading needs the transport key
            // again.
            ASSERT_EQ(hv.RK_NDEF_SetKey(transport), 1);
        }
        hv.RK_NDEF_ClearRecords();
        reader->log.clear();
        // Read returns the number of records it decoded, 3.
        ASSERT_EQ(hv.RK_NDEF_Read(kAddress), 3);
        // 40 - 10 = 30 text bytes: a to z, then abcd.
        EXPECT_EQ(records(), (std::vector<std::string>{"0:abcdefghijklmnopqrstuvwxyzabcd",
                                                       "4:example.org", "0:end"}));
        if (classic) {
            // 03 3F, 63 record bytes, FE: 68 bytes from byte 2 of block 4 run
            // through blocks 4 to 6 and, past the trailer, 8 and 9.
            const std::vector<std::string> want = {kStart, kSelectR, auth(4), read(4), read(5),
                                                   read(6), auth(8), read(8), read(9)};
            EXPECT_EQ(commands(), want);
        }
    }
}

TEST_F(NdefTag, NTagPagesFromPageFour)
{
    // Page 7 gets a marker so the test sees that only the message's pages are written.
    emu::Card &tag = place("ntag213", {{"page.7", "77777777"}});
    ASSERT_EQ(hv.RK_NDEF_AddRecord(0, 2, (const unsigned char *)"hi"), 1);
    ASSERT_EQ(hv.RK_NDEF_Save(kAddress), 1);
    // The capability container is read before writing; each write sends a2, a page number and 4
    // bytes: 03 09 d1 01, 05 54 02 65, 6e 68 69 fe.
    const std::vector<std::string> want = {kStart, kSelectW, kReadCC, "c0 100fa2040309d101",
                                           "c0 100fa20505540265", "c0 100fa2066e6869fe"};
    EXPECT_EQ(commands(), want);
    EXPECT_EQ(tag.get("page.7"), "77777777");
    // Save leaves the container as the tag held it.
    EXPECT_EQ(tag.get("page.3"), "e1101200");
}

TEST_F(NdefTag, NTagReadStopsAtTheTerminator)
{
    struct Row {
        const char *pages;   // from page 4
        std::vector<std::string> reads;
        int result;
        std::vector<std::string> recs;
    };
    // Each READ returns four pages, 16 bytes: the first message is 17 bytes with FE, so a second
    // READ at page 8 follows; the second is 16 bytes and one READ suffices.
    const std::vector<Row> rows = {
        {"030ed1010a5402656e61626364656667fe", {"c0 10053004", "c0 10053008"}, 1, {"0:abcdefg"}},
        {"030dd101095402656e616263646566fe", {"c0 10053004"}, 1, {"0:abcdef"}},
        {"00000000", {"c0 10053004"}, -1, {}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.pages);
        reader->clearField();
        std::string all = row.pages;
        // Pads to 32 bytes, pages 4 to 11, with zero bytes.
        all.resize(64, '0');
        std::map<std::string, std::string> pages;
        for (int p = 0; p < 8; ++p) pages["page." + std::to_string(4 + p)] = all.substr(size_t(p) * 8, 8);
        place("ntag213", pages);
        hv.RK_NDEF_AddRecord(1, 3, (const unsigned char *)"old");
        reader->log.clear();
        EXPECT_EQ(hv.RK_NDEF_Read(kAddress), row.result);
        std::vector<std::string> want = {kStart, kSelectR};
        want.insert(want.end(), row.reads.begin(), row.reads.end());
        EXPECT_EQ(commands(), want);
        EXPECT_EQ(records(), row.recs);
    }
}

TEST_F(NdefTag, OtherTagKindsAreRefusedAfterSelect)
{
    for (const char *atqa : {"0002", "0008"}) {   // answered 02 00 and 08 00
        SCOPED_TRACE(atqa);
        reader->clearField();
        place("mifare1k", {{"atqa", atqa}});
        hv.RK_NDEF_AddRecord(0, 2, (const unsigned char *)"hi");
        reader->log.clear();
        // Save gives -5 and Read -1 once the select shows a kind they don't handle, and neither
        // sends anything after the select.
        EXPECT_EQ(hv.RK_NDEF_Save(kAddress), -5);
        EXPECT_EQ(hv.RK_NDEF_Read(kAddress), -1);
        EXPECT_EQ(commands(), (std::vector<std::string>{kStart, kSelectW, kStart, kSelectR}));
        EXPECT_TRUE(records().empty());   // a failed read empties the holder
    }
}

TEST_F(NdefTag, FailuresStopAtTheStepThatFailed)
{
    // One record, so Save has something to write in every case below.
    hv.RK_NDEF_AddRecord(0, 2, (const unsigned char *)"hi");
    // No card.
    EXPECT_EQ(hv.RK_NDEF_Save(kAddress), -1);
    // Only the request is sent when no card answers.
    EXPECT_EQ(commands(), std::vector<std::string>{kStart});

    // Select refused: the request's reply passes, the next is status 1.
    place("mifare1k");
    reader->log.clear();
    reader->inject(FaultSpec(Fault::WrongAddress, kAddress, {}, 1));   // leaves one reply as it is
    reader->inject(FaultSpec(Fault::Status, 1));
    // A refused select gives -2, after two requests.
    EXPECT_EQ(hv.RK_NDEF_Save(kAddress), -2);
    EXPECT_EQ(commands().size(), 2u);

    // Sector 1 has another key B: the directory is written, then -3.
    reader->clearField();
    // key.1.b sets sector 1's key B, the sector of blocks 4 to 7, so sector 0's blocks are written
    // and the authentication of block 4 fails.
    emu::Card &card = place("mifare1k", {{"key.1.b", "010203040506"}});
    reader->log.clear();
    EXPECT_EQ(hv.RK_NDEF_Save(kAddress), -3);
    EXPECT_EQ(card.get("block.1"), kMad1);
    EXPECT_EQ(commands().back(), auth(4));

    // A block write refused by the reader.
    reader->clearField();
    place("mifare1k");
    reader->log.clear();
    // Count 4 lets the request, select, block 1 authentication and block 1 write pass, so the
    // fault hits the write of block 2.
    reader->inject(FaultSpec(Fault::WrongAddress, kAddress, {}, 4));
    reader->inject(FaultSpec(Fault::Status, 2));
    EXPECT_EQ(hv.RK_NDEF_Save(kAddress), -4);
    EXPECT_EQ(commands().back(), write(2, kMad2));

    // An NTAG whose pages from 4 on need the password: the first page write fails.
    reader->clearField();
    place("ntag213", {{"auth0", "04"}});
    reader->log.clear();
    EXPECT_EQ(hv.RK_NDEF_Save(kAddress), -4);
    // Request, select, container read and the first page write: four requests.
    EXPECT_EQ(commands().size(), 4u);
    EXPECT_EQ(commands().back().substr(0, 9), "c0 100fa2");

    // A capability container that can't be read: nothing is written.
    reader->clearField();
    place("ntag213");
    reader->log.clear();
    // Count 2 passes request and select, so the container read fails.
    reader->inject(FaultSpec(Fault::WrongAddress, kAddress, {}, 2));
    reader->inject(FaultSpec(Fault::Status, 2));
    EXPECT_EQ(hv.RK_NDEF_Save(kAddress), -4);
    EXPECT_EQ(commands(), (std::vector<std::string>{kStart, kSelectW, kReadCC}));

    // A read that fails half way leaves the holder empty.
    reader->clearField();
    // Page 4 announces 0x20 record bytes, so the read needs more than one READ.
    place("ntag213", {{"page.4", "0320d101"}});
    reader->log.clear();
    // Count 3 lets request, select and the first READ pass; the second READ gets no reply.
    reader->inject(FaultSpec(Fault::WrongAddress, kAddress, {}, 3));
    reader->inject(FaultSpec(Fault::Silence));
    EXPECT_EQ(hv.RK_NDEF_Read(kAddress), -1);
    EXPECT_EQ(commands().size(), 4u);
    EXPECT_TRUE(records().empty());
}

// Every page of a Type 2 tag, as stored.
std::vector<std::string> allPages(const emu::Card &tag, int count)
{
    std::vector<std::string> out;
    for (int p = 0; p < count; ++p) out.push_back(tag.get("page." + std::to_string(p)));
    return out;
}

// Page parameters laying `tlvHex` from page 4 on.
std::map<std::string, std::string> pagesFrom4(std::string tlvHex)
{
    // Rounds up to whole 4-byte pages of 8 hex digits, padding with '0': 6 digits become 8.
    tlvHex.resize((tlvHex.size() + 7) / 8 * 8, '0');
    std::map<std::string, std::string> pages;
    // Page 4 + N takes hex digits 8N to 8N + 7.
    for (size_t p = 0; p * 8 < tlvHex.size(); ++p)
        pages["page." + std::to_string(4 + p)] = tlvHex.substr(p * 8, 8);
    return pages;
}

// A message that passes the tag's data area by one byte would land in the
// lock and configuration pages after it: it is refused before any write.
TEST_F(NdefTag, NTagMessageMustFitTheDataArea)
{
    struct Row {
        const char *kind;
        int pageCount;
        std::map<std::string, std::string> params;
        int length;           // of the message TLV
        bool versionAsked;    // the capability container names no size
        bool versionFails;
        int result;
    };
    // With blankCC the container names no size and GET_VERSION is asked; cc144 allows 144 bytes,
    // as the rows show.
    const std::map<std::string, std::string> blankCC = {{"page.3", "00000000"}};
    const std::map<std::string, std::string> cc144 = {{"page.3", "e1101200"}};
    // -6 is a refusal before any write; when GET_VERSION fails no size is known and even 20 bytes
    // are refused.
    const std::vector<Row> rows = {
        {"ntag213", 45, {}, 144, false, false, 1},
        {"ntag213", 45, {}, 145, false, false, -6},
        {"ntag213", 45, {}, 200, false, false, -6},
        {"ntag213", 45, blankCC, 144, true, false, 1},
        {"ntag213", 45, blankCC, 145, true, false, -6},
        {"ntag213", 45, blankCC, 20, true, true, -6},    // no size known at all
        // The container decides, whatever the chip could hold.
        {"ntag215", 135, cc144, 145, false, false, -6},
        {"ntag215", 135, {}, 257, false, false, 1},
        {"ntag215", 135, blankCC, 257, true, false, 1},
        {"ntag216", 231, {}, 257, false, false, 1},
        {"ntag216", 231, blankCC, 257, true, false, 1},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(row.kind) + " " + std::to_string(row.length) +
                     (row.versionAsked ? " by version" : ""));
        reader->clearField();
        emu::Card &tag = place(row.kind, row.params);
        const std::vector<std::string> before = allPages(tag, row.pageCount);
        hv.RK_NDEF_ClearRecords();
        textMessageOf(row.length);
        reader->log.clear();
        if (row.versionFails) {
            // Count 3 lets request, select and the container read pass, so GET_VERSION fails.
            reader->inject(FaultSpec(Fault::WrongAddress, kAddress, {}, 3));
            reader->inject(FaultSpec(Fault::Status, 2));
        }
        EXPECT_EQ(hv.RK_NDEF_Save(kAddress), row.result);

        // Every row, refused or not, sends these requests first.
        std::vector<std::string> reads = {kStart, kSelectW, kReadCC};
        if (row.versionAsked) reads.push_back(kGetVersion);
        const std::vector<std::string> got = commands();
        ASSERT_GE(got.size(), reads.size());
        EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + long(reads.size())), reads);
        // A saved message writes one page per 4 bytes, rounded up: 145 bytes give 37 pages; a
        // refused one writes none.
        const int written = row.result == 1 ? (row.length + 3) / 4 : 0;
        EXPECT_EQ(got.size(), reads.size() + size_t(written));

        // Only the message's own pages changed; lock, configuration and
        // password pages are as they were.
        const std::vector<std::string> after = allPages(tag, row.pageCount);
        for (int p = 0; p < row.pageCount; ++p) {
            // Pages the message wrote are skipped; every other page up to pageCount must match.
            if (p >= 4 && p < 4 + written) continue;
            EXPECT_EQ(after[size_t(p)], before[size_t(p)]) << "page " << p;
        }
        if (written > 0) {
            // Page 4 opens with 03 and a length that leaves out 03, L and FE: 144 gives 141, 8d.
            EXPECT_EQ(after[4].substr(0, 4), "03" + hexByte(row.length - 3));
            // FE is byte length - 1 of the message: for 144, page 4 + 35 at byte 3.
            const int last = (row.length - 1) / 4, at = (row.length - 1) % 4;
            EXPECT_EQ(after[size_t(4 + last)].substr(size_t(at) * 2, 2), "fe");
        }
    }
}

// What a tag holds comes back byte for byte when read and saved onto
// another tag: the text's encoding and language, a URI whatever its
// identifier code, an empty URI, record IDs and the long length form.
TEST_F(NdefTag, ReadThenSaveLeavesTheMessageAsItWas)
{
    struct Row {
        const char *name;
        std::string tlv;
        int records;
    };
    const std::vector<Row> rows = {
        {"250-byte text, empty language code",
         "03ff" "d101fb5400" + std::string(500, '6') + "fe", 1},
        {"UTF-16 text", "030d" "d1010954" "82656e" "feff00680069" "fe", 1},
        {"URI with identifier code 0", "0309" "d1010555" "00612e696f" "fe", 1},
        {"empty URI", "0304" "d1010055" "fe", 1},
        {"five records",
         "031e" "9101045402656e61" "110102550162" "110102540063" "110102550064" "51010055" "fe", 5},
        {"ID and long length form",
         "0317" "99010402" "55" "aabb" "04616263" "4101" "00000005" "54" "02656e6869" "fe", 2},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // 4-byte pages holding the whole TLV, rounded up: 258 bytes give 65 pages.
        const size_t pages = (row.tlv.size() / 2 + 3) / 4;
        reader->clearField();
        place("ntag215", pagesFrom4(row.tlv));
        // Read returns the record count and leaves the records in the holder for the Save onto a
        // blank tag below.
        EXPECT_EQ(hv.RK_NDEF_Read(kAddress), row.records);

        reader->clearField();
        emu::Card &blank = place("ntag215");
        EXPECT_EQ(hv.RK_NDEF_Save(kAddress), 1);
        std::string saved;
        for (size_t p = 0; p < pages; ++p) saved += blank.get("page." + std::to_string(4 + p));
        std::string want = row.tlv;
        // Bytes of the last page past FE are expected as 00, so the TLV padded with zeros is what
        // the pages must hold.
        want.resize(pages * 8, '0');
        EXPECT_EQ(saved, want);
    }
}

}  // namespace
