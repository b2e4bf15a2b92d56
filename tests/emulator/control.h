// The control channel: line commands that drive the emulator from another
// process (see README.md for the commands). The fake libusb starts a server
// at load when FAKEUSB_CONTROL names a socket path, and runs the lines of
// FAKEUSB_SCENARIO first.
#ifndef EMU_CONTROL_H
#define EMU_CONTROL_H

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace emu {

// Runs one command line; returns the answer lines, the last being "ok" or
// "error <text>".
std::vector<std::string> runCommand(const std::string &line);

// Runs a scenario file's lines (blank lines and lines starting with '#'
// skipped); false and `error` set at the first line that fails.
bool runScenario(const std::string &path, std::string &error);

// A Unix-socket server of the control channel, one thread.
class ControlServer {
public:
    ControlServer() = default;
    ~ControlServer() { stop(); }
    ControlServer(const ControlServer &) = delete;
    ControlServer &operator=(const ControlServer &) = delete;

    bool start(const std::string &path, std::string &error);
    void stop();

private:
    void run();
    void serve(int fd);

    std::string path_;
    int listen_ = -1, wake_[2] = {-1, -1};
    std::thread thread_;
    std::atomic<bool> stop_{false};
};

}  // namespace emu

#endif
