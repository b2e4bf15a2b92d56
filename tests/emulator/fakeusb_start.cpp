// Starts the control channel of a fake libusb loaded into another process.
// Linked last (see CMakeLists.txt), so its initialiser runs after every card
// family and handler has registered.
#include "control.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

struct Start {
    Start() {
        if (const char *scenario = std::getenv("FAKEUSB_SCENARIO"); scenario && *scenario) {
            std::string error;
            if (!emu::runScenario(scenario, error))
                std::fprintf(stderr, "fakeusb: scenario: %s\n", error.c_str());
        }
        if (const char *path = std::getenv("FAKEUSB_CONTROL"); path && *path) {
            // Lives as long as the process: the thread serves until exit.
            auto *server = new emu::ControlServer;
            std::string error;
            if (!server->start(path, error)) {
                std::fprintf(stderr, "fakeusb: control: %s\n", error.c_str());
                delete server;
            } else {
                socketPath = path;
            }
        }
    }
    // The thread may be serving still; leave it, but take the socket name
    // off the file system.
    ~Start() {
        if (!socketPath.empty()) unlink(socketPath.c_str());
    }
    std::string socketPath;
} start;

}  // namespace
