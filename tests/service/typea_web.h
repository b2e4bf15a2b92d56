// Fixture of the Type A and ISO 15693 web command tests: the service with one
// client, and the HF readers' side of the emulator (card inspection, faults,
// the frame log).
#ifndef TYPEA_WEB_H
#define TYPEA_WEB_H

#include "service_fixture.h"

namespace typeaweb {

// kSplit, kWaitMs, fields() and show() of the shared fixture.
using namespace servicetest;

// Requests with the shared header defaults (the Mifare transport key).
using Req = Request;

// A request with the default header.
inline Req tagReq(const char *name, int fid, QStringList params = {QString()})
{
    Req r;
    r.name = QString::fromLatin1(name);
    r.fid = fid;
    r.params = std::move(params);
    return r;
}

class TypeAWeb : public servicetest::ConnectedServiceFixture {
protected:
    static std::string hf(int reader) { return "hf " + std::to_string(reader); }

    // One inspection value of a card in the field of HF reader `reader`.
    std::string get(int card, const std::string &key, int reader = 0)
    {
        return inspect(hf(reader), card, key);
    }

    // The next `n` replies pass untouched, the one after carries a refusing
    // status byte: a failure aimed at one step of a command.
    void failReply(int n, int reader = 0)
    {
        const std::string r = "fault " + hf(reader) + " status ";
        if (n > 0)
            ctl(r + "0 " + std::to_string(n));
        ctl(r + "2 1");
    }

    // Request frames the HF reader received, as hex.
    std::vector<std::string> requests(int reader = 0) { return requestFrames(hf(reader)); }
    // The command byte of each request frame (length 2, address 2, command).
    std::vector<std::string> commands(int reader = 0)
    {
        std::vector<std::string> out;
        for (const auto &f : requests(reader))
            out.push_back(f.size() >= 10 ? f.substr(8, 2) : std::string("?"));
        return out;
    }
    // The data of every request frame with command `cmd`, as hex.
    std::vector<std::string> dataOf(const std::string &cmd, int reader = 0)
    {
        return frameData(hf(reader), cmd);
    }

    // Sends one request and returns its reply text (empty when none came).
    QString send(const Req &req, QWebSocket *ws = nullptr) { return sendText(req.message(), ws); }
};

// A request with its exact reply, written with '|' between the fields.
struct Row {
    Req req;
    const char *reply;
};

}  // namespace typeaweb

#endif
