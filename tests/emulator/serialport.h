// A serial line to an emulated reader: a pseudo-terminal pair whose slave
// is reachable as /dev/ttyS<N> (N >= 64, a symlink made for the harness's
// lifetime), with a thread on the master that answers serial frames
// (0x02 ... 0x03, 0x10 stuffing) through a Reader.
#ifndef EMU_SERIALPORT_H
#define EMU_SERIALPORT_H

#include "emulator.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace emu {

// The serial frame forms. The bytes between 0x02 and 0x03 are the HID-form
// frame itself (same length field, same check byte), stuffed.
Bytes toSerial(const Bytes &hidFrame);     // wrap and stuff
Bytes fromSerial(const Bytes &serial);     // unwrap and unstuff (0x02/0x03 must be present)

class SerialPort {
public:
    // `reader` answers the frames; null: frames are collected, never answered.
    explicit SerialPort(Reader *reader);
    ~SerialPort();
    SerialPort(const SerialPort &) = delete;
    SerialPort &operator=(const SerialPort &) = delete;

    bool ok() const { return port_ >= 0; }
    const std::string &error() const { return error_; }
    int portNumber() const { return port_; }       // N of /dev/ttyS<N>
    std::string devicePath() const;

    // Writes bytes to the line verbatim, now.
    void sendRaw(const Bytes &bytes);

    // The next request is answered with these pieces instead of the reader's
    // reply, each written `delayMs` after the one before. The reader still
    // sees (and logs) the request.
    struct Piece {
        Bytes bytes;
        int delayMs = 0;
    };
    void answerNextWith(std::vector<Piece> pieces);
    // Whether every piece of the last scripted reply was written within
    // `slackMs` of its schedule, counted from `since`. On a busy machine the
    // writer thread can run late; a timing check is then inconclusive.
    bool lastScriptOnSchedule(std::chrono::steady_clock::time_point since, int slackMs) const;
    // Waits up to `ms` until every scripted reply has been written out.
    bool waitForScriptsWritten(int ms) const;

    // Every complete frame received, as it was on the line (stuffed, with
    // 0x02 and 0x03), oldest first.
    std::vector<Bytes> received() const;
    // Waits up to `ms` for at least `n` frames in received().
    bool waitForFrames(size_t n, int ms) const;
    void clearReceived();

private:
    void run();
    void onFrame(const Bytes &raw);
    void writeAll(const Bytes &b);

    Reader *reader_;
    int master_ = -1, slave_ = -1, wake_[2] = {-1, -1};
    int port_ = -1;
    std::string error_, link_;
    std::thread thread_;
    std::atomic<bool> stop_{false};

    mutable std::mutex mu_;
    mutable std::condition_variable cv_;
    std::vector<Bytes> received_;
    std::deque<std::vector<Piece>> scripted_;
    bool writingScript_ = false;
    // Each piece of the last scripted reply: when it was due after the
    // one before, and when it was written.
    std::vector<std::pair<int, std::chrono::steady_clock::time_point>> lastScript_;
};

}  // namespace emu

#endif
