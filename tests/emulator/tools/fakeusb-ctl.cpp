// fakeusb-ctl <socket> <command...>: runs one control command and prints
// the answer; the exit status is 0 when it ended in "ok".
#include "control_client.h"

#include <cstdio>
#include <string>

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: fakeusb-ctl <socket> <command...>\n");
        return 2;
    }
    std::string cmd;
    for (int i = 2; i < argc; ++i) {
        if (i > 2) cmd += ' ';
        cmd += argv[i];
    }
    auto lines = emu::control(argv[1], cmd);
    for (auto &l : lines) std::printf("%s\n", l.c_str());
    return emu::controlOk(lines) ? 0 : 1;
}
