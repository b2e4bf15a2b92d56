// Client of the fake libusb's control channel, for tests and fakeusb-ctl.
#ifndef EMU_CONTROL_CLIENT_H
#define EMU_CONTROL_CLIENT_H

#include <string>
#include <vector>

namespace emu {

// Sends one command line to the control socket at `path` and returns the
// answer lines, the final "ok" or "error <text>" line included. When the
// socket cannot be reached the one line is "error connect: <reason>".
std::vector<std::string> control(const std::string &path, const std::string &command);

// True when the answer ends in "ok".
bool controlOk(const std::vector<std::string> &answer);

}  // namespace emu

#endif
