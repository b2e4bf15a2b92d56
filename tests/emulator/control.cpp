// The control channel's commands and its socket server.
#include "control.h"

#include "emu_uhf.h"
#include "emulator.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace emu {
namespace {

// A command line that cannot be carried out.
struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

using Words = std::vector<std::string>;

// Splits on any whitespace, so a trailing carriage return from a CRLF line never becomes a word.
Words split(const std::string &line) {
    std::istringstream in(line);
    Words w;
    for (std::string s; in >> s;) w.push_back(s);
    return w;
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Decimal, or hex with 0x.
long number(const std::string &s, const char *what) {
    // The whole word must be consumed, so "12x" is refused; a non-number or out-of-range value
    // makes std::stol throw, and that becomes the same Refused.
    try {
        size_t used = 0;
        long v = std::stol(s, &used, 0);
        if (used == s.size()) return v;
    } catch (const std::exception &) {
    }
    throw Refused(std::string("bad ") + what + ": " + s);
}

const std::string &word(const Words &w, size_t i, const char *what) {
    if (i >= w.size()) throw Refused(std::string("missing ") + what);
    return w[i];
}

// Case-insensitive: "HF" and "Uhf" are both taken.
ReaderKind kindOf(const std::string &s) {
    std::string k = lower(s);
    if (k == "hf") return ReaderKind::HF;
    if (k == "uhf") return ReaderKind::UHF;
    throw Refused("reader kind must be hf or uhf: " + s);
}

// Words i and i+1: "hf|uhf <index>".
Reader &readerAt(const Words &w, size_t i) {
    ReaderKind k = kindOf(word(w, i, "reader kind"));
    long index = number(word(w, i + 1, "reader index"), "reader index");
    Emulator &e = Emulator::instance();
    // A negative index is refused here without a lookup; a null from the lookup is refused the
    // same way.
    Reader *r = index < 0 ? nullptr : (k == ReaderKind::HF ? e.hf(size_t(index)) : e.uhf(size_t(index)));
    if (!r) throw Refused("no such reader: " + w[i] + " " + w[i + 1]);
    return *r;
}

Fault faultOf(const std::string &name) {
    static const std::pair<const char *, Fault> names[] = {
        {"silence", Fault::Silence},         {"badcheck", Fault::BadCheck},
        {"status", Fault::Status},           {"short", Fault::Short},
        {"oversized", Fault::Oversized},     {"wrongecho", Fault::WrongEcho},
        {"wrongaddress", Fault::WrongAddress}, {"wrongcommand", Fault::WrongCommand},
        {"garbage", Fault::Garbage},
    };
    // Lowercases the given name, so fault names are matched without regard to case.
    for (auto &n : names)
        if (lower(name) == n.first) return n.second;
    throw Refused("unknown fault: " + name);
}

// Takes "reader add hf|uhf <address>" or "reader hf|uhf <index> attach|detach"; the address must
// fit in 16 bits, 0 to 65535.
Words cmdReader(const Words &w) {
    const std::string &what = word(w, 1, "reader action");
    if (what == "add") {
        ReaderKind k = kindOf(word(w, 2, "reader kind"));
        long addr = number(word(w, 3, "address"), "address");
        if (addr < 0 || addr > 0xFFFF) throw Refused("address out of range");
        Emulator::instance().addReader(k, uint16_t(addr));
        return {};
    }
    // Any second word other than "add" is read as a reader kind, so "reader foo" is answered with
    // the kind error.
    Reader &r = readerAt(w, 1);
    const std::string &act = word(w, 3, "attach or detach");
    if (act == "attach") r.attached = true;
    else if (act == "detach") r.attached = false;
    else throw Refused("expected attach or detach: " + act);
    return {};
}

std::string joined(const Words &words) {
    std::string list;
    for (auto &w : words) list += (list.empty() ? "" : ", ") + w;
    return list;
}

Words cmdPlace(const Words &w) {
    Reader &r = readerAt(w, 1);
    const std::string &kind = word(w, 3, "card kind");
    const auto kinds = Emulator::cardKinds();
    // Naming them all lets a misspelt kind be put right from the answer.
    if (!std::binary_search(kinds.begin(), kinds.end(), kind))
        throw Refused("unknown card kind: " + kind + "; known kinds: " + joined(kinds));
    std::map<std::string, std::string> params;
    // Each word from the fifth on is split at its first '=', so a value may itself hold '='; a
    // repeated key keeps its last value.
    for (size_t i = 4; i < w.size(); ++i) {
        size_t eq = w[i].find('=');
        if (eq == std::string::npos) throw Refused("expected key=value: " + w[i]);
        params[w[i].substr(0, eq)] = w[i].substr(eq + 1);
    }
    std::shared_ptr<Card> card;
    try {
        card = Emulator::makeCard(kind, params);
    } catch (const std::exception &e) {
        throw Refused("card " + kind + ": " + e.what());
    }
    if (!card) throw Refused("card " + kind + ": bad settings");
    r.place(card);
    // Answers with the field's size minus one, the index a later get or remove names the card by.
    return {std::to_string(r.field.size() - 1)};
}

size_t cardIndex(Reader &r, const std::string &s) {
    long i = number(s, "card index");
    // Valid indexes run from 0 to the field's size minus one, so an empty field refuses every
    // index.
    if (i < 0 || size_t(i) >= r.field.size()) throw Refused("no card " + s);
    return size_t(i);
}

Words cmdRemove(const Words &w) {
    Reader &r = readerAt(w, 1);
    // Without a card index the whole field is cleared; with one, only that card goes.
    if (w.size() < 4) r.clearField();
    else r.field.erase(r.field.begin() + long(cardIndex(r, w[3])));
    return {};
}

Words cmdGet(const Words &w) {
    Reader &r = readerAt(w, 1);
    size_t i = cardIndex(r, word(w, 3, "card index"));
    // The answer is the single line the card gives for the key, followed by "ok".
    return {r.field[i]->get(word(w, 4, "key"))};
}

Words cmdFault(const Words &w) {
    Reader &r = readerAt(w, 1);
    FaultSpec f;
    f.kind = faultOf(word(w, 3, "fault name"));
    // The optional fifth word is read as hex bytes for garbage and as a number for every other
    // fault.
    if (w.size() > 4) {
        if (f.kind == Fault::Garbage) {
            try {
                f.data = fromHex(w[4]);
            } catch (const std::exception &e) {
                throw Refused(e.what());
            }
        } else {
            f.value = int(number(w[4], "value"));
        }
    }
    if (w.size() > 5) f.count = int(number(w[5], "count"));
    // Checked after the optional sixth word, so any count below 1 is refused, whatever its source.
    if (f.count < 1) throw Refused("count must be 1 or more");
    r.inject(std::move(f));
    return {};
}

// "module uhf <i> lost|dropped|unheard|error [code] [after=<n>] [count=<n>]": a
// fault of the UHF module's own answers, which the reader-level faults
// cannot reach: those hit the first reply to come, a selection's.
Words cmdModule(const Words &w) {
    Reader &r = readerAt(w, 1);
    if (r.kind != ReaderKind::UHF) throw Refused("module faults need a uhf reader");
    const std::string name = lower(word(w, 3, "module fault"));
    ModuleFault f{ModuleFault::Lost, 0, {}, 1, 0};
    if (name == "error") f.kind = ModuleFault::ErrorPacket;
    else if (name == "unheard") f.kind = ModuleFault::Unheard;
    else if (name == "dropped") f.kind = ModuleFault::Dropped;
    else if (name != "lost") throw Refused("unknown module fault: " + name);
    size_t i = 4;
    // Only error and unheard take a code, and it must come before any key=value word; for example
    // "module uhf 0 error 0x10 after=2" gives code 16 and after 2.
    if (f.kind == ModuleFault::ErrorPacket || f.kind == ModuleFault::Unheard) {
        long code = number(word(w, i++, "error code"), "error code");
        if (code < 0 || code > 0xFF) throw Refused("error code must be 0 to 255");
        f.value = int(code);
    }
    for (; i < w.size(); ++i) {
        size_t eq = w[i].find('=');
        std::string key = w[i].substr(0, eq);
        if (eq == std::string::npos || (key != "after" && key != "count"))
            throw Refused("expected after=<n> or count=<n>: " + w[i]);
        long v = number(w[i].substr(eq + 1), key.c_str());
        // after may be 0 and count must be at least 1; a key given twice keeps its last value.
        if (v < (key == "after" ? 0 : 1)) throw Refused("bad " + key + ": " + w[i]);
        (key == "after" ? f.after : f.count) = int(v);
    }
    r.state<UhfState>().faults.push_back(f);
    return {};
}

Words cmdDelay(const Words &w) {
    Reader &r = readerAt(w, 1);
    long ms = number(word(w, 3, "delay"), "delay");
    // Allowed range is 0 to 60000 ms inclusive.
    if (ms < 0 || ms > 60000) throw Refused("delay must be 0 to 60000 ms");
    r.usb.replyDelayMs = int(ms);
    return {};
}

Words cmdLog(const Words &w) {
    // "clear" is tested before any reader is parsed, and matched case-sensitively, so "log clear"
    // empties every reader's log.
    if (word(w, 1, "log target") == "clear") {
        for (auto &r : Emulator::instance().readers) r->log.clear();
        return {};
    }
    Reader &r = readerAt(w, 1);
    Words out;
    // Each exchange becomes two lines, "> " and the request in hex, then "< " and the reply in
    // hex.
    for (auto &e : r.log) {
        out.push_back("> " + toHex(e.request));
        out.push_back("< " + toHex(e.reply));
    }
    return out;
}

}  // namespace

// Every answer ends in "ok" after any output lines, or is a single "error ..." line; only Refused
// is turned into an answer, and any other exception goes to the caller.
std::vector<std::string> runCommand(const std::string &line) {
    Words w = split(line);
    if (w.empty()) return {"error empty command"};
    // The emulator's mutex is held for the whole command, so no reader or card changes partway
    // through it under another holder of that mutex.
    std::lock_guard<std::recursive_mutex> lock(Emulator::instance().mutex);
    try {
        Words out;
        const std::string &c = w[0];
        if (c == "reset") Emulator::instance().reset();
        else if (c == "reader") out = cmdReader(w);
        else if (c == "place") out = cmdPlace(w);
        else if (c == "remove") out = cmdRemove(w);
        else if (c == "get") out = cmdGet(w);
        else if (c == "fault") out = cmdFault(w);
        else if (c == "module") out = cmdModule(w);
        else if (c == "delay") out = cmdDelay(w);
        else if (c == "log") out = cmdLog(w);
        else throw Refused("unknown command: " + c);
        out.push_back("ok");
        return out;
    } catch (const Refused &e) {
        return {std::string("error ") + e.what()};
    }
}

bool runScenario(const std::string &path, std::string &error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::string line;
    // n counts every line of the file, blank and comment lines included, so an error names the
    // file's own line number.
    for (int n = 1; std::getline(in, line); ++n) {
        auto first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        auto answer = runCommand(line);
        // runCommand never returns an empty list, so back() is always its last line.
        if (answer.back() != "ok") {
            error = path + ":" + std::to_string(n) + ": " + answer.back();
            return false;
        }
    }
    return true;
}

bool ControlServer::start(const std::string &path, std::string &error) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path and its terminating zero must fit in sun_path.
    if (path.empty() || path.size() >= sizeof addr.sun_path) {
        error = "bad socket path: " + path;
        return false;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    ::unlink(path.c_str());
    listen_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        ::listen(listen_, 8) != 0 || ::pipe2(wake_, O_CLOEXEC) != 0) {
        error = path + ": " + std::strerror(errno);
        stop();
        return false;
    }
    path_ = path;
    thread_ = std::thread([this] { run(); });
    return true;
}

// Can be called more than once, and on a failed start: each descriptor is closed only if open and
// then set to -1, and the path is cleared after its file is removed.
void ControlServer::stop() {
    stop_ = true;
    if (wake_[1] >= 0) (void)!::write(wake_[1], "x", 1);
    // Joins before closing the descriptors, so the thread is never left polling a closed one.
    if (thread_.joinable()) thread_.join();
    for (int *fd : {&listen_, &wake_[0], &wake_[1]}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
    if (!path_.empty()) ::unlink(path_.c_str());
    path_.clear();
}

void ControlServer::run() {
    while (!stop_) {
        pollfd fds[2] = {{listen_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        // Waits with no timeout; a signal interruption retries and any other poll failure ends the
        // thread.
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Any event on the wake pipe ends the thread, even with a connection waiting.
        if (fds[1].revents) return;
        int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        // A failed accept is skipped and the loop waits again.
        if (fd < 0) continue;
        serve(fd);
        ::close(fd);
    }
}

// One client at a time: commands are short, and one after another is the
// order a test means them in.
void ControlServer::serve(int fd) {
    std::string pending;
    char buf[1024];
    // A line may be at most 64 KiB; a client that sends more without a newline is disconnected.
    constexpr size_t kMaxLine = 64 * 1024;
    while (!stop_) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        // Zero means the client closed; that and any failure other than an interruption end this
        // connection.
        if (n <= 0) return;
        pending.append(buf, size_t(n));
        if (pending.size() > kMaxLine && pending.find('\n') == std::string::npos) return;
        size_t nl;
        // Each complete line is answered in order, before more is read; bytes after the last
        // newline wait in pending for the rest of their line.
        while ((nl = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            std::string answer;
            for (auto &l : runCommand(line)) answer += l + "\n";
            size_t done = 0;
            while (done < answer.size()) {
                // Loops until the whole answer is sent, since send may take only part of it;
                // MSG_NOSIGNAL makes a closed peer an error return instead of a SIGPIPE.
                ssize_t w = ::send(fd, answer.data() + done, answer.size() - done, MSG_NOSIGNAL);
                if (w < 0 && errno == EINTR) continue;
                if (w <= 0) return;
                done += size_t(w);
            }
        }
    }
}

}  // namespace emu
