// Host cost of one HF command transaction over the emulated USB HID link,
// next to the waits the link itself imposes (the pause before the first
// reply report and after each full one). Prints figures; asserts nothing.
#include "emu_reader.h"
#include "emulator.h"
#include "holvex.h"

#include <chrono>
#include <cstdio>
#include <functional>

namespace {

constexpr int kSleepTime = 20;   // the SleepTime every control command passes

// Waits the HF read policy makes for a reply of `fullReports` full reports
// followed by a short one: SleepTime x 100 us first, SleepTime ms after each
// full report.
double mandatedMs(int fullReports)
{
    return kSleepTime * 0.1 + fullReports * kSleepTime;
}

void measure(const char *what, int rounds, int fullReports, const std::function<int()> &call, int expect)
{
    using clock = std::chrono::steady_clock;
    // The emulator logs every frame; start each run with an empty log.
    emu::Emulator::instance().hf()->log.clear();
    auto start = clock::now();
    int bad = 0;
    for (int i = 0; i < rounds; i++)
        if (call() != expect) bad++;
    double totalMs = std::chrono::duration<double, std::milli>(clock::now() - start).count();
    double perCall = totalMs / rounds;
    double waits = mandatedMs(fullReports);
    printf("%-34s %5d calls  %8.3f ms/call  mandated waits %7.3f ms  ratio %6.3f  host cost %7.3f ms%s\n",
           what, rounds, perCall, waits, perCall / waits, perCall - waits,
           bad ? "  (some calls failed)" : "");
}

}  // namespace

int main()
{
    emu::Emulator::instance().reset();
    emu::Reader *reader = emu::Emulator::instance().hf();
    reader->address = 0x0102;
    Holvex hv;
    if (hv.RK_USBHIDInitial() != 1) {
        printf("could not open the emulated reader\n");
        return 1;
    }
    measure("RK_GetReaderID (1 report)", 500, 0, [&] { return hv.RK_GetReaderID(0); }, 0x0102);
    measure("RK_Buzzer (1 report)", 500, 0, [&] { return hv.RK_Buzzer(0x0102, 1, 1, 1); }, 1);

    // A 129-byte serial number: a 136-byte reply in reports of 63, 63, 10.
    reader->state<emu::ReaderControl>().serial = emu::Bytes(129, 0x42);
    unsigned char out[256];
    measure("RK_GetReaderSerial (3 reports)", 50, 2,
            [&] { return hv.RK_GetReaderSerial(0x0102, out); }, 129);

    hv.RK_USBHIDFree();
    return 0;
}
