// HF reader replies over the serial line: the input is what one read
// collected (at most the reply buffer). The frame is unstuffed and checked;
// stuffing then unstuffing any frame gives it back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "untFunction.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > REPLY_BUF_SIZE)
        return 0;
    // An exact copy, so a read past the received bytes is caught.
    std::vector<unsigned char> in(data, data + size);
    FaceID = FACE_SERIAL;
    int id = 0;
    unsigned char cmd = 0, status = 0;
    unsigned char out[REPLY_BUF_SIZE];
    int m = DecodeByte_Receive(&id, &cmd, &status, static_cast<int>(size), in.data(), out);
    if (m > REPLY_DATA_MAX - 2)   // a serial frame also carries 0x02 and 0x03
        abort();

    if (size > FRAME_MAX)
        return 0;
    std::vector<unsigned char> stuffed(2 * size + 1), back(2 * size + 1);
    int s = ConvertData(static_cast<int>(size), in.data(), stuffed.data());
    int b = De_ConvertData(s, stuffed.data(), back.data());
    if (b != static_cast<int>(size) || (size > 0 && memcmp(back.data(), in.data(), size) != 0))
        abort();
    return 0;
}
