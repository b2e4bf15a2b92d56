// Fixture of the UHF tag web command tests: the service with one client, and
// the UHF reader's side of the emulator (adding the reader, placing tags, the
// module packets in its frame log).
#ifndef UHF_WEB_H
#define UHF_WEB_H

#include "service_fixture.h"

namespace uhfweb {

// kSplit, kWaitMs, fields() and show() of the shared fixture.
using namespace servicetest;

// One request as a page sends it: the access password as 8 hex digits,
// no repeat and no beep unless a test says so.
struct Req : Request {
    Req() { keyString = QStringLiteral("00000000"); }
};

inline Req g2(const char *name, int fid, QStringList params = {QString()},
              const QString &key = QStringLiteral("00000000"), int keyMode = 0)
{
    Req r;
    r.name = QString::fromLatin1(name);
    r.fid = fid;
    r.params = std::move(params);
    r.keyString = key;
    r.keyStringMode = keyMode;
    return r;
}

class UhfWeb : public servicetest::ConnectedServiceFixture {
protected:
    // The UHF reader at address 1, the address the service always uses.
    void addReader() { ctl("reader add uhf 1"); }
    void place(const std::string &params) { ctl("place uhf 0 gen2 " + params); }

    // One inspection value of tag `card` of the UHF reader.
    std::string get(int card, const std::string &key) { return inspect("uhf 0", card, key); }

    // Request frames the UHF reader received, as hex.
    std::vector<std::string> requests() { return requestFrames("uhf 0"); }

    // Parameters of every module request packet with module command `cmd`
    // (frame: length 2, address 2, 0xF7, then BB 00 cmd PL(2) params sum 7E).
    std::vector<std::string> moduleParams(const std::string &cmd)
    {
        std::vector<std::string> out;
        for (const auto &f : requests()) {
            if (f.size() < 24 || f.compare(8, 2, "f7") != 0 || f.compare(14, 2, cmd) != 0)
                continue;
            const size_t pl = std::stoul(f.substr(16, 4), nullptr, 16);
            out.push_back(f.substr(20, 2 * pl));
        }
        return out;
    }

    // The data of every reader command `cmd` frame, as hex.
    std::vector<std::string> dataOf(const std::string &cmd) { return frameData("uhf 0", cmd); }

    // Sends one request and returns its reply text (empty when none came).
    QString send(const Req &req) { return sendText(req.message()); }
};

// A request with its exact reply, written with '|' between the fields.
struct Row {
    Req req;
    QString reply;
};

#define EXPECT_REPLY(req, text) EXPECT_EQ(show(send(req)), show(fields(text)))

}  // namespace uhfweb

#endif
