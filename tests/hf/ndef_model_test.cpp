// The NDEF message model: records and the message TLV, checked against
// record bytes laid out by hand from the NFC Forum record format, and the
// library's message holder through Holvex.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "emulator.h"
#include "holvex.h"
#include "untNDEF.h"

namespace {

using emu::Bytes;
using emu::fromHex;
using emu::toHex;

// uri 0 makes a Text record and any other value a URI record with that identifier code, as the
// encodings below show; text is the text or the rest of the URI.
struct Rec {
    unsigned char uri;
    std::string text;
};

// Adds each record to a fresh TLV, encodes the whole message and returns it in hex; the buffer is
// as large as the longest message CreateAllBuffer may write.
std::string build(const std::vector<Rec> &recs)
{
    TLV t;
    for (const Rec &r : recs)
        EXPECT_GT(t.AddReacord(r.uri, int(r.text.size()), (const unsigned char *)r.text.data()), 0);
    unsigned char buf[NDEF_LENGTH_MAX + NDEF_TLV_OVERHEAD];
    int n = t.CreateAllBuffer(buf);
    return toHex(Bytes(buf, buf + n));
}

// uri and len start at 0xEE and -1 so that a GetRecord which fills nothing shows up.
std::vector<Rec> records(TLV &t)
{
    std::vector<Rec> out;
    for (int i = 0; i < t.RecordCount; ++i) {
        unsigned char uri = 0xEE, s[255];
        int len = -1;
        EXPECT_EQ(t.GetRecord(i, &uri, &len, s), 1);
        out.push_back({uri, std::string((const char *)s, len)});
    }
    return out;
}

TEST(NdefModel, MessagesEncodeAsTheRecordFormatLaysThemOut)
{
    // Record bytes are header, type length 01, payload length, type 54 or 55, then the payload: 02
    // 'e' 'n' and the text, or the identifier code and the URI rest. The TLV is 03, record byte
    // count, records, FE; "hi" gives 4 + 5 = 9 bytes, hence 03 09.
    const std::vector<std::pair<std::vector<Rec>, const char *>> rows = {
        {{}, "0300fe"},
        // MB ME SR TNF=1, type length 1, payload 5, 'T', UTF-8 + "en", "hi"
        {{{0, "hi"}}, "0309d101055402656e6869fe"},
        // 'U', identifier code 5, "123"
        {{{5, "123"}}, "0308d101045505313233fe"},
        // first (MB), middle (neither), last (ME)
        {{{0, "a"}, {1, "b"}, {0, "c"}},
         "0316" "9101045402656e61" "110102550162" "5101045402656e63" "fe"},
        {{{0, ""}}, "0307d101035402656efe"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.second);
        EXPECT_EQ(build(row.first), row.second);
    }
}

TEST(NdefModel, AddRefusesWhatTheRecordOrTheLengthByteCannotHold)
{
    TLV t;
    const std::string big(254, 'x');
    const unsigned char *s = (const unsigned char *)big.data();
    // A Text payload is the text plus 3 bytes, so 253 gives 256, past the one-byte payload length.
    EXPECT_EQ(t.AddReacord(0, 253, s), -1);   // Text payload would be 256
    EXPECT_EQ(t.AddReacord(4, 255, s), -1);   // URI payload would be 256
    EXPECT_EQ(t.AddReacord(0, -1, s), -1);
    EXPECT_EQ(t.RecordCount, 0);
    // 247 text bytes give payload 250, and with the 4-byte record header 254 record bytes.
    EXPECT_EQ(t.AddReacord(0, 247, s), 1);     // 254 encoded bytes: the most
    EXPECT_EQ(t.AddReacord(1, 0, s), -1);      // 5 more would pass 254
    unsigned char buf[NDEF_LENGTH_MAX + NDEF_TLV_OVERHEAD];
    // 257 = 03, length byte 254, 254 record bytes, FE.
    EXPECT_EQ(t.CreateAllBuffer(buf), 257);
    EXPECT_EQ(buf[1], 254);
    EXPECT_EQ(buf[256], 0xFE);

    TLV five;
    // AddReacord returns the new record count, 1 to 5; a sixth is refused and the count stays 5.
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(five.AddReacord(1, 1, s), i);
    EXPECT_EQ(five.AddReacord(1, 1, s), -1);
    EXPECT_EQ(five.RecordCount, 5);
}

struct DecodeRow {
    const char *name;
    const char *bytes;
    // 1 or the number of records kept on success, -1 when the TLV framing fails, 0 when a record
    // inside it can't be parsed.
    int result;
    std::vector<Rec> recs;
};

TEST(NdefModel, BuffersDecodeIntoTextAndUriRecords)
{
    const std::vector<DecodeRow> rows = {
        {"leading NULL TLVs skipped", "0000 0309 d101055402656e6869 fe", 1, {{0, "hi"}}},
        {"terminator missing", "0000 0309 d101055402656e6869 00", -1, {}},
        {"no message TLV", "0000 0000 fe", -1, {}},
        {"terminator past the buffer", "0309 d101055402656e6869", -1, {}},
        {"length byte past the buffer", "0000 03", -1, {}},
        {"smart poster second: first kept",
         "0313 9101055402656e6869 5102055370 0000000000 fe", 1, {{0, "hi"}}},
        {"ID length and ID before the payload",
         "030b d9 01 04 02 55 aabb 04616263 fe", 1, {{4, "abc"}}},
        {"long form payload length",
         "030c c1 01 00000005 54 02656e6869 fe", 1, {{0, "hi"}}},
        {"long form over 255 bytes refused", "030a c1 01 00000100 54 02656e fe", 0, {}},
        {"five-letter language code", "030c d1 01 08 54 05656e2d5553 6869 fe", 1, {{0, "hi"}}},
        {"status byte promises more than the payload", "0307 d1 01 03 54 3f6162 fe", 1, {{0, ""}}},
        {"empty URI payload", "0304 d1 01 00 55 fe", 1, {{0, ""}}},
        {"payload runs past the TLV value", "0307 d1 01 09 54 02656e fe 0000000000000000", 0, {}},
        {"header cut by the TLV value", "0301 d1 fe", 0, {}},
        {"six records: five kept",
         "0324 910102550161 110102550162 110102550163 110102550164 110102550165 510102550166 fe", 5,
         {{1, "a"}, {1, "b"}, {1, "c"}, {1, "d"}, {1, "e"}}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        TLV t;
        // Every row starts with an "old" record, so each expected list also checks that decoding
        // replaced it, success or not.
        t.AddReacord(0, 3, (const unsigned char *)"old");
        Bytes in = fromHex(row.bytes);
        // Exactly sized on the heap, so a read past it shows under ASan.
        std::vector<unsigned char> heap(in.begin(), in.end());
        EXPECT_EQ(t.DecodeAllBuffer(heap.data(), int(heap.size())), row.result);
        auto got = records(t);
        ASSERT_EQ(got.size(), row.recs.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].uri, row.recs[i].uri);
            EXPECT_EQ(got[i].text, row.recs[i].text);
        }
    }
}

TEST(NdefModel, DecodedRecordsKeepTheirFields)
{
    TLV t;
    // Header d9 sets MB, ME, SR, IL and TNF 1; ID length 2 follows the payload length, and the ID
    // aabb sits between type and payload.
    Bytes in = fromHex("030b d9 01 04 02 55 aabb 04616263 fe");
    ASSERT_EQ(t.DecodeAllBuffer(in.data(), int(in.size())), 1);
    const NDEFRecord &r = *t.NFCRecord[0];
    EXPECT_TRUE(r.NDEFFormat);
    EXPECT_EQ(r.Header.Value, 0xD9);
    EXPECT_EQ(r.Header.TNF, 1);
    EXPECT_EQ(r.Header.IL, 1);
    EXPECT_EQ(r.MB, 1);
    EXPECT_EQ(r.ME, 1);
    EXPECT_EQ(r.IDLength, 2);
    EXPECT_EQ(toHex(Bytes(r.ID, r.ID + 2)), "aabb");
    EXPECT_EQ(r.Type[0], 'U');
    EXPECT_EQ(r.PayloadLength, 4);
    EXPECT_EQ(toHex(Bytes(r.Payload, r.Payload + 4)), "04616263");
}

TEST(NdefModel, MessagesEncodeWholeOrNotAtAll)
{
    // A Text record without language code: 250 text bytes, 255 record
    // bytes. Relabelled "en" it would no longer fit the length byte.
    const Bytes in = fromHex("03ff d1 01 fb 54 00" + std::string(500, '6') + "fe");
    TLV t;
    ASSERT_EQ(t.DecodeAllBuffer(in.data(), int(in.size())), 1);
    std::vector<unsigned char> out(NDEF_LENGTH_MAX + NDEF_TLV_OVERHEAD, 0xAA);
    ASSERT_EQ(t.CreateAllBuffer(out.data()), int(in.size()));
    // The whole buffer is compared, so it must be exactly the input's length with no byte past the
    // message changed.
    EXPECT_EQ(toHex(Bytes(out.begin(), out.end())), toHex(in));
    // Nothing more fits beside it.
    EXPECT_EQ(t.AddReacord(1, 0, nullptr), -1);
    EXPECT_EQ(t.RecordCount, 1);

    // A record whose text its payload can't carry is refused, not cut.
    TLV cut;
    ASSERT_EQ(cut.AddReacord(0, 2, (const unsigned char *)"hi"), 1);
    // strLen is set past what a Text payload can carry, and encoding must fail with -1.
    cut.NFCRecord[0]->strLen = NDEF_TEXT_MAX + 1;
    EXPECT_EQ(cut.CreateAllBuffer(out.data()), -1);
}

TEST(NdefModel, GetRecordRefusesIndexesOutsideTheMessage)
{
    TLV t;
    t.AddReacord(0, 2, (const unsigned char *)"hi");
    unsigned char uri = 7, s[255] = {};
    int len = 9;
    // Index 1 is one past the only record; both refusals return 0 and leave uri and len as set.
    EXPECT_EQ(t.GetRecord(-1, &uri, &len, s), 0);
    EXPECT_EQ(t.GetRecord(1, &uri, &len, s), 0);
    EXPECT_EQ(uri, 7);
    EXPECT_EQ(len, 9);
}

// ---- the library's holder, through Holvex ----

class NdefHolder : public ::testing::Test {
protected:
    // The holder is shared across Holvex objects, so each test frees it first and last to start
    // and end without one.
    void SetUp() override { hv.RK_NDEF_Free(); }
    void TearDown() override { hv.RK_NDEF_Free(); }
    Holvex hv;
};

TEST_F(NdefHolder, EveryMemberNeedsAHolder)
{
    const unsigned char key[6] = {1, 2, 3, 4, 5, 6};
    unsigned char uri = 0, s[255];
    int len = 0;
    // Every member returns -1 while no holder exists.
    EXPECT_EQ(hv.RK_NDEF_SetKey(key), -1);
    EXPECT_EQ(hv.RK_NDEF_AddRecord(0, 2, (const unsigned char *)"hi"), -1);
    EXPECT_EQ(hv.RK_NDEF_GetRecord(0, &uri, &len, s), -1);
    EXPECT_EQ(hv.RK_NDEF_ClearRecords(), -1);
    EXPECT_EQ(hv.RK_NDEF_Save(0), -1);
    EXPECT_EQ(hv.RK_NDEF_Read(0), -1);
    // Free returns 1 even with no holder.
    EXPECT_EQ(hv.RK_NDEF_Free(), 1);
    // Initial returns 1 when it creates the holder and 0 when one already exists.
    EXPECT_EQ(hv.RK_NDEF_Initial(), 1);
    EXPECT_EQ(hv.RK_NDEF_Initial(), 0);
}

TEST_F(NdefHolder, HolderIsSharedByEveryHolvexObject)
{
    ASSERT_EQ(hv.RK_NDEF_Initial(), 1);
    Holvex other;
    // other finds the holder hv created, so Initial returns 0 and both objects add to the same
    // records.
    EXPECT_EQ(other.RK_NDEF_Initial(), 0);
    EXPECT_EQ(hv.RK_NDEF_AddRecord(3, 4, (const unsigned char *)"a.io"), 1);
    EXPECT_EQ(other.RK_NDEF_AddRecord(0, 2, (const unsigned char *)"hi"), 2);
    unsigned char uri = 0xEE, s[255];
    int len = -1;
    ASSERT_EQ(other.RK_NDEF_GetRecord(0, &uri, &len, s), 1);
    EXPECT_EQ(uri, 3);
    EXPECT_EQ(std::string((char *)s, len), "a.io");
    // Two records exist, so index 2 is refused with 0.
    EXPECT_EQ(hv.RK_NDEF_GetRecord(2, &uri, &len, s), 0);
    EXPECT_EQ(hv.RK_NDEF_GetRecord(-1, &uri, &len, s), 0);
    EXPECT_EQ(hv.RK_NDEF_ClearRecords(), 1);
    EXPECT_EQ(other.RK_NDEF_GetRecord(0, &uri, &len, s), 0);
    EXPECT_EQ(other.RK_NDEF_Free(), 1);
    // Once other frees the holder, hv has none either.
    EXPECT_EQ(hv.RK_NDEF_AddRecord(0, 2, (const unsigned char *)"hi"), -1);
}

}  // namespace
