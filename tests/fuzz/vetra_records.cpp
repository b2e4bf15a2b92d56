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

namespace {

// The image as the library fills it (a shorter file leaves zeros), decoded
// and written in its text form.
template <class Info>
void DecodeImage(const std::vector<unsigned char> &bytes, QString (*textOf)(const Info &))
{
    Info info;
    const size_t n = std::min(bytes.size(), size_t(Info::LEN));
    if (n > 0)
        memcpy(info.FromPByte(), bytes.data(), n);
    info.Decode();
    textOf(info);
}

// A page's text form, parsed and turned into the image that goes to the card.
template <class Info>
void ParseText(const QString &text)
{
    Info info(text);
    if (info.TOPByte().size() != Info::LEN)
        abort();
}

}  // namespace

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
    case 2:
        DecodeImage<TPublicInfo>(bytes, ccc5vetra01::PublicText);
        break;
    case 3:
        DecodeImage<THolderInfo>(bytes, ccc5vetra01::HolderText);
        break;
    case 4:
        ParseText<TPublicInfo>(text);
        break;
    default:
        ParseText<THolderInfo>(text);
        break;
    }
    return 0;
}
