// The serial harness over a pseudo-terminal pair.
#include "serialport.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace emu {
namespace {

// STX opens a serial frame, ETX closes it, and DLE marks the byte after it as data, so a 0x02,
// 0x03 or 0x10 inside a frame is never read as framing.
constexpr uint8_t STX = 0x02, ETX = 0x03, DLE = 0x10;
// /dev/ttyS0..3 are real ports on some machines; the library's device name
// holds two digits.
constexpr int kFirstPort = 64, kLastPort = 99;

bool needsStuffing(uint8_t b) { return b == STX || b == ETX || b == DLE; }

// Puts one pty end in raw mode, so framing bytes pass unchanged and are neither echoed nor taken
// as line-editing or signal characters. VMIN 1 with VTIME 0 makes a read wait for at least one
// byte, with no timer. Returns false if either termios call fails, leaving errno for the caller's
// message.
bool makeRaw(int fd) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) return false;
    cfmakeraw(&t);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return tcsetattr(fd, TCSANOW, &t) == 0;
}

}  // namespace

// Puts a DLE before each byte that equals one of the three framing bytes. Example: {0x01, 0x10}
// becomes {0x02, 0x01, 0x10, 0x10, 0x03}, and an empty input gives {0x02, 0x03}.
Bytes toSerial(const Bytes &hid) {
    Bytes out{STX};
    for (uint8_t b : hid) {
        if (needsStuffing(b)) out.push_back(DLE);
        out.push_back(b);
    }
    out.push_back(ETX);
    return out;
}

// Skips the first byte and drops the last without checking that they are STX and ETX, then removes
// one DLE before each escaped byte. Example: {0x02, 0x01, 0x10, 0x10, 0x03} gives {0x01, 0x10}. A
// DLE right before the last byte is kept as data, because the skip needs i + 2 in range.
Bytes fromSerial(const Bytes &serial) {
    Bytes out;
    if (serial.size() < 2) return out;
    for (size_t i = 1; i + 1 < serial.size(); ++i) {
        if (serial[i] == DLE && i + 2 < serial.size()) ++i;
        out.push_back(serial[i]);
    }
    return out;
}

SerialPort::SerialPort(Reader *reader) : reader_(reader) {
    // On any failure below, error_ is set and the constructor returns with port_ still -1, so ok()
    // is false and no thread starts; the destructor closes whatever descriptors were opened by
    // then.
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        error_ = std::string("pty: ") + std::strerror(errno);
        return;
    }
    const char *name = ptsname(master_);
    if (!name) {
        error_ = "ptsname failed";
        return;
    }
    std::string slaveName = name;
    // Held open so the line does not hang up between the library's opens.
    slave_ = ::open(slaveName.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0 || !makeRaw(master_) || !makeRaw(slave_)) {
        error_ = std::string("pty setup: ") + std::strerror(errno);
        return;
    }
    if (pipe2(wake_, O_CLOEXEC) != 0) {
        error_ = std::string("pipe: ") + std::strerror(errno);
        return;
    }
    // Tries /dev/ttyS64 to /dev/ttyS99 in order. EEXIST means the name is taken, so the next one
    // is tried; any other failure, such as no permission in /dev, ends the search.
    for (int n = kFirstPort; n <= kLastPort; ++n) {
        std::string link = "/dev/ttyS" + std::to_string(n);
        if (::symlink(slaveName.c_str(), link.c_str()) == 0) {
            link_ = link;
            port_ = n;
            break;
        }
        if (errno != EEXIST) {
            error_ = "symlink " + link + ": " + std::strerror(errno);
            return;
        }
    }
    if (port_ < 0) {
        if (error_.empty()) error_ = "no free /dev/ttyS number";
        return;
    }
    thread_ = std::thread([this] { run(); });
}

SerialPort::~SerialPort() {
    stop_ = true;
    // run() blocks in poll with no timeout, so stop_ alone cannot end it; the pipe byte wakes it.
    // The join comes before the unlink and the closes, so the thread never touches a closed
    // descriptor.
    if (wake_[1] >= 0) (void)!::write(wake_[1], "x", 1);
    if (thread_.joinable()) thread_.join();
    if (!link_.empty()) ::unlink(link_.c_str());
    for (int fd : {master_, slave_, wake_[0], wake_[1]})
        if (fd >= 0) ::close(fd);
}

std::string SerialPort::devicePath() const { return link_; }

// Retries after a partial write or EINTR; on any other error, or a zero-byte write, it gives up
// silently.
void SerialPort::writeAll(const Bytes &b) {
    size_t done = 0;
    while (done < b.size()) {
        ssize_t n = ::write(master_, b.data() + done, b.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += size_t(n);
    }
}

void SerialPort::sendRaw(const Bytes &bytes) { writeAll(bytes); }

void SerialPort::answerNextWith(std::vector<Piece> pieces) {
    std::lock_guard<std::mutex> lock(mu_);
    scripted_.push_back(std::move(pieces));
}

// Adds each piece's delay to the due time in turn. Example: delays 0 and 50, since = t0, slackMs
// 20: the second piece fails if written after t0+70ms. Only lateness counts, and an empty record
// gives false.
bool SerialPort::lastScriptOnSchedule(std::chrono::steady_clock::time_point since, int slackMs) const {
    std::lock_guard<std::mutex> lock(mu_);
    auto due = since;
    for (const auto &[delayMs, written] : lastScript_) {
        due += std::chrono::milliseconds(delayMs);
        if (written > due + std::chrono::milliseconds(slackMs)) return false;
    }
    return !lastScript_.empty();
}

bool SerialPort::waitForScriptsWritten(int ms) const {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, std::chrono::milliseconds(ms),
                        [&] { return scripted_.empty() && !writingScript_; });
}

std::vector<Bytes> SerialPort::received() const {
    std::lock_guard<std::mutex> lock(mu_);
    return received_;
}

bool SerialPort::waitForFrames(size_t n, int ms) const {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return received_.size() >= n; });
}

void SerialPort::clearReceived() {
    std::lock_guard<std::mutex> lock(mu_);
    received_.clear();
}

void SerialPort::onFrame(const Bytes &raw) {
    // The reader sees the request before anyone waiting on received() wakes.
    Bytes reply;
    // handleFrame runs outside mu_, and runs even when a script will replace its reply, so the
    // reader always records the request.
    if (reader_) reply = reader_->handleFrame(fromSerial(raw));
    std::vector<Piece> script;
    bool scriptedReply = false;
    {
        std::lock_guard<std::mutex> lock(mu_);
        received_.push_back(raw);
        if (!scripted_.empty()) {
            script = std::move(scripted_.front());
            scripted_.pop_front();
            scriptedReply = true;
            writingScript_ = true;
            lastScript_.clear();
        }
    }
    cv_.notify_all();
    // The pieces are written on the collecting thread, so no new frames are read until the whole
    // script is out.
    if (scriptedReply) {
        for (auto &p : script) {
            if (p.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(p.delayMs));
            writeAll(p.bytes);
            std::lock_guard<std::mutex> lock(mu_);
            lastScript_.emplace_back(p.delayMs, std::chrono::steady_clock::now());
        }
        {
            std::lock_guard<std::mutex> lock(mu_);
            writingScript_ = false;
        }
        cv_.notify_all();
    } else if (!reply.empty()) {
        writeAll(toSerial(reply));
    }
}

// Collects frames from the line: bytes before an 0x02 are dropped; a frame
// ends at an 0x03 that is not escaped by a 0x10.
void SerialPort::run() {
    Bytes frame;
    bool inFrame = false, escaped = false;
    uint8_t buf[512];
    while (!stop_) {
        pollfd fds[2] = {{master_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) {
            // A hang-up with no reader of the slave: wait for the next open.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0) continue;
        for (ssize_t i = 0; i < n; ++i) {
            uint8_t b = buf[i];
            if (!inFrame) {
                if (b == STX) {
                    frame.assign(1, STX);
                    inFrame = true;
                    escaped = false;
                }
                continue;
            }
            frame.push_back(b);
            // The byte after a DLE is data even if it is ETX. Example: 02 05 10 03 07 03 ends at
            // the last byte. onFrame gets the frame still stuffed.
            if (escaped) {
                escaped = false;
            } else if (b == DLE) {
                escaped = true;
            } else if (b == ETX) {
                inFrame = false;
                onFrame(frame);
            }
            // A runaway frame is not a frame.
            if (frame.size() > 2 * kMaxFrame + 2) inFrame = false;
        }
    }
}

}  // namespace emu
