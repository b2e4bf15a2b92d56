// The vetra card's images as the reader hands them over (purse reply,
// transaction records, public and holder files) and the text forms of the
// two files as a page sends them. The first input byte picks the decoder.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <QString>

#include "ccc5vetra01.h"
#include "kivocpu.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // An exact copy, so a read past the bytes received is caught.
    const std::vector<unsigned char> bytes(data + 1, data + size);
    const int n = static_cast<int>(bytes.size());
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(bytes.data()), n);
    switch (data[0] % 6) {
    case 0:
        if (n >= TPurseTransBack::LEN)
            TPurseTransBack purse(bytes.data());
        break;
    case 1: {
        TTransRecordsBack records(bytes.data(), n);
        if (records.count < 0 || records.count > TTransRecordsBack::MAX_RECORDS ||
            records.count * TTransRecordsBack::RECORD_LEN > n)
            abort();
        ccc5vetra01::RecordText(records);
        break;
    }
    case 2: {
        TPublicInfo info;
        if (n > 0)
            memcpy(info.FromPByte(), bytes.data(), size_t(std::min(n, +TPublicInfo::LEN)));
        info.Decode();
        ccc5vetra01::PublicText(info);
        break;
    }
    case 3: {
        THolderInfo info;
        if (n > 0)
            memcpy(info.FromPByte(), bytes.data(), size_t(std::min(n, +THolderInfo::LEN)));
        info.Decode();
        ccc5vetra01::HolderText(info);
        break;
    }
    case 4: {
        TPublicInfo info(text);
        if (info.TOPByte().size() != TPublicInfo::LEN)
            abort();
        break;
    }
    default: {
        THolderInfo info(text);
        if (info.TOPByte().size() != THolderInfo::LEN)
            abort();
        break;
    }
    }
    return 0;
}
