// HF reader replies over USB HID. The input arrives as the IN reports
// (64 bytes each, a payload count first) that answer a version query; the
// link reassembles them and the codec checks the frame. Whatever the
// reports hold, a query that failed leaves the link ready: the next one
// gets the reader's own answer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "PCComm.h"
#include "emu_reader.h"
#include "emulator.h"
#include "fakeusb.h"
#include "fuzz_link.h"
#include "untFunction.h"

namespace {

const unsigned char kVersionCmd = 0x04;

emu::Reader *OpenReader()
{
    emu::Emulator &e = emu::Emulator::instance();
    e.reset();
    if (HID_OpenUSBPort_(READER_VID, HF_READER_PID) <= 0)
        abort();
    return e.hf();
}

// A version query with no pauses between reports (SleepTime 0).
int QueryVersion(unsigned char *reply, unsigned char *status)
{
    return Transact(0, kVersionCmd, nullptr, 0, reply, status, 1, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static emu::Reader *reader = OpenReader();
    FreshLink(*reader);

    reader->inject({emu::Fault::Silence});
    for (size_t off = 0; off < size; off += emu::kReportSize) {
        size_t end = off + emu::kReportSize < size ? off + emu::kReportSize : size;
        emu::queueInReport(*reader, emu::Bytes(data + off, data + end));
    }
    unsigned char reply[REPLY_BUF_SIZE];
    unsigned char status = 0;
    int n = QueryVersion(reply, &status);
    if (n > REPLY_DATA_MAX)
        abort();
    if (n < 0) {
        const uint16_t version = reader->state<emu::ReaderControl>().version;
        n = QueryVersion(reply, &status);
        if (n != 2 || status != 0 || reply[0] != (version >> 8) || reply[1] != (version & 0xFF))
            abort();
    }
    FreshLink(*reader);
    return 0;
}
