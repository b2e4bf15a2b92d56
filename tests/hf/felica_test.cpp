// FeliCa commands of libholvex against the emulated HF reader.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "hf_fixture.h"

namespace {

using emu::Bytes;
using emu::Emulator;
using hftest::kAddress;

// IDm bytes XOR to 0x08; the block bytes to zero.
const unsigned char kIdm[8] = {1, 2, 3, 4, 5, 6, 7, 8};
// Hex forms of the IDm and PMm the card is given; the answers are built from them.
const char *kIdmHex = "0102030405060708";
const char *kPmmHex = "0120220427674eff";
// Serves as block 0 of service 0x090F in placeCard and as write data.
const char *kBlockHex = "000102030405060708090a0b0c0d0e0f";
// Service 0x090F (read-only) and 0x0009 (read/write), as the card wants
// them: low byte first.
const unsigned char kReadOnlyService[2] = {0x0F, 0x09};
const unsigned char kRwService[2] = {0x09, 0x00};

std::string hex(const unsigned char *p, size_t n) { return emu::toHex(Bytes(p, p + n)); }

class Felica : public hftest::HfReader {
protected:
    // Fills in a card with two services. emplace keeps any key the caller already passed, so
    // params can override single defaults.
    emu::Card &placeCard(std::map<std::string, std::string> params = {})
    {
        params.emplace("idm", kIdmHex);
        params.emplace("pmm", kPmmHex);
        // System 0003 is the one Polling with 0x0003 finds; 0x0004 finds no card.
        params.emplace("system", "0003");
        params.emplace("mode", "02");
        params.emplace("service.090F", "4");
        // Two blocks for 0x090F: block 0 is kBlockHex and block 1 follows it.
        params.emplace("data.090F", std::string(kBlockHex) + "101112131415161718191a1b1c1d1e1f");
        // This key version comes back through RequestService as 02 01.
        params.emplace("keyversion.090F", "0102");
        params.emplace("service.0009", "2");
        auto card = Emulator::makeCard("felica", params);
        EXPECT_NE(card, nullptr);
        reader->place(card);
        // Cleared so only the frames a test itself sends are counted.
        reader->log.clear();
        return *card;
    }
    // The reader's reply to 0xC1: its echo 0x00, then the card's answer.
    void answerWith(const std::string &answerHex, uint8_t echo = 0x00)
    {
        // The echo goes ahead of the answer; passing a non-zero echo exercises the library's
        // no-echo case.
        Bytes data = {echo};
        Bytes a = emu::fromHex(answerHex);
        data.insert(data.end(), a.begin(), a.end());
        reader->inject({emu::Fault::Garbage, 0, replyFrame(kAddress, 0xC1, 0, data)});
    }
};

struct FrameRow {
    const char *name;
    std::function<int(Holvex &)> call;
    const char *frame;   // length, address 01 02, C1, 00, TimeOut (LSB first), FC2, params, XOR
};

// No card in the field: the reader answers status 1 to everything.
TEST_F(Felica, RequestFramesAreExact)
{
    unsigned char idm[8], pmm[8], rd[2], keys[8], mode = 0, s1 = 0, s2 = 0, blocks[80];
    const unsigned char node[2] = {0x0F, 0x09};
    const unsigned char list2[4] = {0x80, 0x00, 0x80, 0x01};
    const unsigned char list1[2] = {0x80, 0x00};
    const Bytes block = emu::fromHex(kBlockHex);
    // The frame length counts every byte: for polling, 000e is 14 = 2 + 2 + 1 + 4 + 4 + 1. TimeOut
    // is 512 per block, sent as 00 02. FC2 is the FeliCa command: 00 polling, 02, 04, 06, 08. The
    // system code goes low byte first, so 0x12FC is fc12.
    const std::vector<FrameRow> rows = {
        {"polling wildcard", [&](Holvex &h) { return h.RK_Felica_Polling(kAddress, 0xFFFF, 0x01, 0x00, idm, pmm, rd); },
         "000e0102c1" "00000200" "ffff0100" "cf"},
        {"polling system code low byte first",
         [&](Holvex &h) { return h.RK_Felica_Polling(kAddress, 0x12FC, 0x00, 0x00, idm, pmm, rd); },
         "000e0102c1" "00000200" "fc120000" "20"},
        {"request service", [&](Holvex &h) { return h.RK_Felica_RequestService(kAddress, kIdm, 1, node, keys); },
         "00150102c1" "00000202" "0102030405060708" "01" "0f09" "d8"},
        {"request response", [&](Holvex &h) { return h.RK_Felica_RequestResponse(kAddress, kIdm, &mode); },
         "00120102c1" "00000204" "0102030405060708" "de"},
        {"read two blocks: TimeOut 1024",
         [&](Holvex &h) {
             // Two blocks of 512 make 1024, 00 04 in the frame. A list length of 4 sends both
             // two-byte elements.
             return h.RK_Felica_ReadWithoutEncryption(kAddress, kIdm, 1, node, 2, 4, list2, &s1, &s2, blocks);
         },
         "001a0102c1" "00000406" "0102030405060708" "01" "0f09" "02" "80008001" "d6"},
        {"read of 0x81 blocks: TimeOut 512 x 0x81 kept to 16 bits",
         [&](Holvex &h) {
             // 0x81 x 512 = 0x10200, and only 0x0200 fits in 16 bits, so the frame shows 00 02. A
             // list length of 0 sends no elements.
             return h.RK_Felica_ReadWithoutEncryption(kAddress, kIdm, 1, node, 0x81, 0, list1, &s1, &s2, blocks);
         },
         "00160102c1" "00000206" "0102030405060708" "01" "0f09" "81" "5e"},
        {"write one block",
         [&](Holvex &h) {
             // One block: TimeOut 512, the two-byte element 8000, then the 16 block bytes.
             return h.RK_Felica_WriteWithoutEncryption(kAddress, kIdm, 1, kRwService, 1, 2, list1, block.data(),
                                                       &s1, &s2);
         },
         "00280102c1" "00000208" "0102030405060708" "01" "0900" "01" "8000" "000102030405060708090a0b0c0d0e0f"
         "61"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        reader->log.clear();
        // No card is placed, so the reader answers status 1 and each call returns -3, after
        // exactly one frame.
        EXPECT_EQ(row.call(hv), -3);
        ASSERT_EQ(reader->log.size(), 1u);
        EXPECT_EQ(lastRequest(), row.frame);
    }
}

TEST_F(Felica, PollingAnswers)
{
    struct Row {
        const char *name;
        std::string answer;
        uint8_t echo;
        int result;
        const char *idm, *pmm, *rd;   // after the call; start as ee.., dd.., cc..
    };
    const std::string idm = kIdmHex, pmm = kPmmHex;
    // The answer's first byte counts itself: 0x14 = 20 = 1 + 1 + 8 + 8 + 2. Polling answers with
    // code 01. Another code gives -2, a non-zero echo 0, and an answer cut short inside the IDm
    // and PMm -1. Without request data (0x12 = 18), rd keeps its fill and the call still returns
    // 1.
    const std::vector<Row> rows = {
        {"with request data", "1401" + idm + pmm + "0003", 0, 1, kIdmHex, kPmmHex, "0003"},
        {"without request data", "1201" + idm + pmm, 0, 1, kIdmHex, kPmmHex, "cccc"},
        {"another response code", "1407" + idm + pmm + "0003", 0, -2, nullptr, nullptr, nullptr},
        {"no echo", "1401" + idm + pmm + "0003", 0x01, 0, nullptr, nullptr, nullptr},
        {"answer stops inside PMm", "1001" + idm + "0120", 0, -1, nullptr, nullptr, nullptr},
        {"answer without response code", "14", 0, -1, nullptr, nullptr, nullptr},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        unsigned char outIdm[8], outPmm[8], rd[2];
        // Filled with patterns, so an untouched output reads back as its pattern.
        memset(outIdm, 0xEE, 8);
        memset(outPmm, 0xDD, 8);
        memset(rd, 0xCC, 2);
        answerWith(row.answer, row.echo);
        EXPECT_EQ(hv.RK_Felica_Polling(kAddress, 0xFFFF, 1, 0, outIdm, outPmm, rd), row.result);
        EXPECT_EQ(hex(outIdm, 8), row.idm ? row.idm : "eeeeeeeeeeeeeeee");
        EXPECT_EQ(hex(outPmm, 8), row.pmm ? row.pmm : "dddddddddddddddd");
        EXPECT_EQ(hex(rd, 2), row.rd ? row.rd : "cccc");
    }
}

TEST_F(Felica, ReplyWithoutDataIsNoEcho)
{
    unsigned char idm[8], pmm[8], rd[2];
    // A status-0 reply with no data has no echo byte, and that counts as no echo: 0.
    reader->inject({emu::Fault::Garbage, 0, replyFrame(kAddress, 0xC1, 0, {})});
    EXPECT_EQ(hv.RK_Felica_Polling(kAddress, 0xFFFF, 1, 0, idm, pmm, rd), 0);
}

TEST_F(Felica, ServiceAndResponseAnswers)
{
    const std::string idm = kIdmHex;
    const unsigned char one[2] = {0x0F, 0x09};
    unsigned char keys[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    // 0x0d = 13 = 1 + 1 + 8 + 1 + 2: response code 03, one node, key version 0900. It fills only
    // the first two bytes of keys.
    answerWith("0d03" + idm + "01" + "0900");
    ASSERT_EQ(hv.RK_Felica_RequestService(kAddress, kIdm, 1, one, keys), 1);
    EXPECT_EQ(hex(keys, 4), "0900aaaa");

    // More nodes than asked for, or fewer bytes than announced.
    memset(keys, 0xAA, sizeof keys);
    // Two key versions come back for the one node asked: -1.
    answerWith("0f03" + idm + "02" + "09000a00");
    EXPECT_EQ(hv.RK_Felica_RequestService(kAddress, kIdm, 1, one, keys), -1);
    // The answer announces two nodes but carries one key version: -1, and keys stays untouched.
    answerWith("0d03" + idm + "02" + "0900");
    const unsigned char two[4] = {0x0F, 0x09, 0x0F, 0x10};
    EXPECT_EQ(hv.RK_Felica_RequestService(kAddress, kIdm, 2, two, keys), -1);
    EXPECT_EQ(hex(keys, 4), "aaaaaaaa");

    unsigned char mode = 0x77;
    // Response code 05 with mode 02.
    answerWith("0b05" + idm + "02");
    ASSERT_EQ(hv.RK_Felica_RequestResponse(kAddress, kIdm, &mode), 1);
    EXPECT_EQ(mode, 2);
    mode = 0x77;
    // No mode byte: -1.
    answerWith("0a05" + idm);
    EXPECT_EQ(hv.RK_Felica_RequestResponse(kAddress, kIdm, &mode), -1);
    // Code 07 is not a request-response answer: -2, and mode is untouched.
    answerWith("0b07" + idm + "02");
    EXPECT_EQ(hv.RK_Felica_RequestResponse(kAddress, kIdm, &mode), -2);
    EXPECT_EQ(mode, 0x77);
}

TEST_F(Felica, ReadAnswers)
{
    struct Row {
        const char *name;
        std::string answer;
        int result;
        int s1, s2;          // -1: untouched (0x55)
        bool copied;         // the two blocks reached the caller's buffer
    };
    const std::string idm = kIdmHex, b = kBlockHex, untouched(64, 'e');
    const std::string second = "101112131415161718191a1b1c1d1e1f";
    // 0x2d = 45 = 1 + 1 + 8 + 2 + 1 + 32. The refused rows, with flags 01 a1 and 00 a1, still
    // return 1 and report the flags but copy no blocks. A count above what was asked, a count the
    // bytes do not fill, a missing count or missing flags give -1. Code 09, a write answer, gives
    // -2.
    const std::vector<Row> rows = {
        {"two blocks", "2d07" + idm + "0000" + "02" + b + second, 1, 0, 0, true},
        {"card refused: flags only", "0c07" + idm + "01a1", 1, 0x01, 0xA1, false},
        {"card refused, block bytes after the flags", "2d07" + idm + "00a1" + "02" + b + second, 1, 0x00, 0xA1, false},
        {"fewer blocks than announced", "1d07" + idm + "0000" + "02" + b, -1, -1, -1, false},
        {"more blocks than asked", "3d07" + idm + "0000" + "03" + b + b + b, -1, -1, -1, false},
        {"no block count", "0c07" + idm + "0000", -1, -1, -1, false},
        {"no status flags", "0b07" + idm + "00", -1, -1, -1, false},
        {"write response code", "0c09" + idm + "0000", -2, -1, -1, false},
    };
    const unsigned char list[4] = {0x80, 0x00, 0x80, 0x01};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        unsigned char s1 = 0x55, s2 = 0x55, data[80];
        memset(data, 0xEE, sizeof data);
        answerWith(row.answer);
        EXPECT_EQ(hv.RK_Felica_ReadWithoutEncryption(kAddress, kIdm, 1, kReadOnlyService, 2, 4, list, &s1, &s2, data),
                  row.result);
        EXPECT_EQ(s1, row.s1 < 0 ? 0x55 : row.s1);
        EXPECT_EQ(s2, row.s2 < 0 ? 0x55 : row.s2);
        EXPECT_EQ(hex(data, 32), row.copied ? b + second : untouched);
        // Only two blocks are copied; the byte after them stays 0xEE.
        EXPECT_EQ(data[32], 0xEE);
    }
}

TEST_F(Felica, WriteAnswers)
{
    const std::string idm = kIdmHex;
    const unsigned char list[2] = {0x80, 0x00};
    const Bytes block = emu::fromHex(kBlockHex);
    unsigned char s1 = 0x55, s2 = 0x55;
    // A write answer, code 09, with flags ff a5: the call returns 1 and hands the flags over
    // whatever they are.
    answerWith("0c09" + idm + "ff a5");
    ASSERT_EQ(hv.RK_Felica_WriteWithoutEncryption(kAddress, kIdm, 1, kRwService, 1, 2, list, block.data(), &s1, &s2), 1);
    EXPECT_EQ(s1, 0xFF);
    EXPECT_EQ(s2, 0xA5);
    s1 = s2 = 0x55;
    // Only one flag byte: -1.
    answerWith("0b09" + idm + "00");
    EXPECT_EQ(hv.RK_Felica_WriteWithoutEncryption(kAddress, kIdm, 1, kRwService, 1, 2, list, block.data(), &s1, &s2), -1);
    // Read response code 07 gives -2, and the flags keep their 0x55.
    answerWith("0c07" + idm + "0000");
    EXPECT_EQ(hv.RK_Felica_WriteWithoutEncryption(kAddress, kIdm, 1, kRwService, 1, 2, list, block.data(), &s1, &s2), -2);
    EXPECT_EQ(s1, 0x55);
    EXPECT_EQ(s2, 0x55);
}

TEST_F(Felica, ReaderFailures)
{
    struct Row {
        const char *name;
        emu::FaultSpec fault;
        int result;
    };
    // Link faults give -1, a non-zero status -3 and a wrong echo 0. Each is tried on polling and
    // on request response, and neither writes an output.
    const std::vector<Row> rows = {
        {"silence", {emu::Fault::Silence}, -1},
        {"bad check byte", {emu::Fault::BadCheck}, -1},
        {"short frame", {emu::Fault::Short, 6}, -1},
        {"reply over the frame limit", {emu::Fault::Oversized, 201}, -1},
        {"non-zero status", {emu::Fault::Status, 0x02}, -3},
        {"echo not 0x00", {emu::Fault::WrongEcho}, 0},
    };
    placeCard();
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // mode starts at 0x77 and must still hold it after the call.
        unsigned char idm[8], pmm[8], rd[2] = {0xCC, 0xCC}, mode = 0x77;
        memset(idm, 0xEE, 8);
        reader->inject(row.fault);
        EXPECT_EQ(hv.RK_Felica_Polling(kAddress, 0xFFFF, 1, 0, idm, pmm, rd), row.result);
        EXPECT_EQ(hex(idm, 8), "eeeeeeeeeeeeeeee");
        EXPECT_EQ(hex(rd, 2), "cccc");
        reader->inject(row.fault);
        EXPECT_EQ(hv.RK_Felica_RequestResponse(kAddress, kIdm, &mode), row.result);
        EXPECT_EQ(mode, 0x77);
    }
}

TEST_F(Felica, AnswerLongerThanItsBufferIsRefused)
{
    unsigned char s1 = 0x55, s2 = 0x55, data[256];
    const unsigned char list[2] = {0x80, 0x00};
    // 101 answer bytes: one more than the operations take in.
    answerWith("6507" + std::string(kIdmHex) + "0000" + "01" + std::string(2 * 88, 'a'));
    EXPECT_EQ(hv.RK_Felica_ReadWithoutEncryption(kAddress, kIdm, 1, kReadOnlyService, 1, 2, list, &s1, &s2, data), -1);
    // A refused answer leaves the flags unwritten.
    EXPECT_EQ(s1, 0x55);
}

TEST_F(Felica, RequestsThatDoNotFitSendNothing)
{
    unsigned char nodes[2 * 44] = {0}, keys[2 * 44], s1, s2, data[256] = {0};
    unsigned char list[20];
    memset(list, 0x80, sizeof list);
    // 43 node codes fill the parameters (9 + 86 = 95 bytes); 44 do not.
    EXPECT_EQ(hv.RK_Felica_RequestService(kAddress, kIdm, 43, nodes, keys), -3);
    ASSERT_EQ(reader->log.size(), 1u);
    // The 6 is length, address, command and check; the 4 is the 00, TimeOut and FC2.
    EXPECT_EQ(reader->log.back().request.size(), 6u + 4 + 95);
    reader->log.clear();
    // 44 nodes need 9 + 88 = 97 bytes: -1, with nothing sent.
    EXPECT_EQ(hv.RK_Felica_RequestService(kAddress, kIdm, 44, nodes, keys), -1);
    // Five blocks with two-byte list elements: 10 + 2 + 10 + 80 = 102.
    EXPECT_EQ(hv.RK_Felica_WriteWithoutEncryption(kAddress, kIdm, 1, kRwService, 5, 10, list, data, &s1, &s2), -1);
    // A list length of 87 makes 8 + 1 + 2 + 1 + 87 = 99, over 95.
    EXPECT_EQ(hv.RK_Felica_ReadWithoutEncryption(kAddress, kIdm, 1, kRwService, 1, 87, data, &s1, &s2, data), -1);
    // A null IDm is refused before anything is sent.
    EXPECT_EQ(hv.RK_Felica_RequestResponse(kAddress, nullptr, &s1), -1);
    EXPECT_EQ(hv.RK_Felica_ReadWithoutEncryption(kAddress, kIdm, 1, nullptr, 1, 2, list, &s1, &s2, data), -1);
    // Only the 43-node call reached the reader.
    EXPECT_TRUE(reader->log.empty());
}

TEST_F(Felica, WorksWithACardInTheField)
{
    emu::Card &card = placeCard();
    unsigned char idm[8], pmm[8], rd[2] = {0, 0};
    // The reader takes the system code low byte first: 0x0003 matches.
    ASSERT_EQ(hv.RK_Felica_Polling(kAddress, 0x0003, 1, 0, idm, pmm, rd), 1);
    EXPECT_EQ(hex(idm, 8), kIdmHex);
    EXPECT_EQ(hex(pmm, 8), kPmmHex);
    EXPECT_EQ(hex(rd, 2), "0003");
    // Polling went out with TimeOut 512.
    EXPECT_EQ(card.get("lasttimeout"), "512");
    // 0x0004 is not the card's system, so only the reader answers: -3.
    EXPECT_EQ(hv.RK_Felica_Polling(kAddress, 0x0004, 1, 0, idm, pmm, rd), -3);   // no card answers

    const unsigned char nodes[4] = {0x0F, 0x09, 0x4B, 0x10};
    unsigned char keys[4];
    ASSERT_EQ(hv.RK_Felica_RequestService(kAddress, kIdm, 2, nodes, keys), 1);
    // 0x090F's key version 0102 comes back as 02 01. 0x104B is not a service on the card and comes
    // back ffff.
    EXPECT_EQ(hex(keys, 4), "0201ffff");
    unsigned char mode = 0;
    ASSERT_EQ(hv.RK_Felica_RequestResponse(kAddress, kIdm, &mode), 1);
    EXPECT_EQ(mode, 2);

    const unsigned char list[4] = {0x80, 0x01, 0x80, 0x00};
    unsigned char s1 = 0x55, s2 = 0x55, data[32];
    // The list asks for block 1 first, so data holds block 1 and then block 0.
    ASSERT_EQ(hv.RK_Felica_ReadWithoutEncryption(kAddress, kIdm, 1, kReadOnlyService, 2, 4, list, &s1, &s2, data), 1);
    EXPECT_EQ(s1, 0);
    EXPECT_EQ(s2, 0);
    EXPECT_EQ(hex(data, 32), std::string("101112131415161718191a1b1c1d1e1f") + kBlockHex);
    // Two blocks make a TimeOut of 1024.
    EXPECT_EQ(card.get("lasttimeout"), "1024");

    // Read-only service: the card refuses through the status flags.
    const Bytes block = emu::fromHex("a0a1a2a3a4a5a6a7a8a9aaabacadaeaf" "b0b1b2b3b4b5b6b7b8b9babbbcbdbebf");
    // list + 2 is the element 8000, block 0.
    ASSERT_EQ(hv.RK_Felica_WriteWithoutEncryption(kAddress, kIdm, 1, kReadOnlyService, 1, 2, list + 2, block.data(),
                                                  &s1, &s2), 1);
    EXPECT_EQ(s1, 0x01);
    EXPECT_EQ(s2, 0xA5);
    // The refused write leaves block 0 as it was.
    EXPECT_EQ(card.get("block.090F.0"), kBlockHex);

    // Element 8001 takes the first 16 bytes and 8000 the next 16, so block 1 gets a0.. and block 0
    // gets b0...
    ASSERT_EQ(hv.RK_Felica_WriteWithoutEncryption(kAddress, kIdm, 1, kRwService, 2, 4, list, block.data(), &s1, &s2), 1);
    EXPECT_EQ(s1, 0);
    EXPECT_EQ(s2, 0);
    EXPECT_EQ(card.get("block.0009.1"), "a0a1a2a3a4a5a6a7a8a9aaabacadaeaf");
    EXPECT_EQ(card.get("block.0009.0"), "b0b1b2b3b4b5b6b7b8b9babbbcbdbebf");

    // Block out of range: flags 01 A8, data untouched.
    const unsigned char far[2] = {0x80, 0x09};
    memset(data, 0xEE, sizeof data);
    ASSERT_EQ(hv.RK_Felica_ReadWithoutEncryption(kAddress, kIdm, 1, kRwService, 1, 2, far, &s1, &s2, data), 1);
    EXPECT_EQ(s1, 0x01);
    EXPECT_EQ(s2, 0xA8);
    // The refused read copies nothing into data.
    EXPECT_EQ(data[0], 0xEE);
}

}  // namespace
