// NDEF messages as read from a tag: the TLV area and the records in it.
// Whatever records the decoder takes from the input, writing them out again
// and reading that back gives the same records.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "untNDEF.h"

namespace {

struct Record {
    unsigned char uri = 0;
    std::vector<unsigned char> text;
    bool operator==(const Record &o) const { return uri == o.uri && text == o.text; }
};

std::vector<Record> RecordsOf(TLV &t)
{
    std::vector<Record> out;
    for (int i = 0; i < t.RecordCount; i++) {
        unsigned char s[NDEF_FIELD_SIZE];
        Record r;
        int len = -1;
        if (t.GetRecord(i, &r.uri, &len, s) != 1 || len < 0 || len > NDEF_FIELD_SIZE - 1)
            abort();
        r.text.assign(s, s + len);
        out.push_back(r);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // An exact copy, so a read past the tag's bytes is caught.
    std::vector<unsigned char> area(data, data + size);
    TLV read;
    int count = read.DecodeAllBuffer(area.data(), static_cast<int>(size));
    if (count > NDEF_MAX_RECORDS)
        abort();
    if (count <= 0)
        return 0;
    const std::vector<Record> records = RecordsOf(read);

    TLV written;
    for (const Record &r : records)
        if (written.AddReacord(r.uri, static_cast<int>(r.text.size()), r.text.data()) < 0)
            return 0;   // fits the tag's message but not the model's limits
    unsigned char buffer[NDEF_MESSAGE_MAX + NDEF_TLV_OVERHEAD];
    int n = written.CreateAllBuffer(buffer);
    TLV again;
    if (again.DecodeAllBuffer(buffer, n) != static_cast<int>(records.size()) ||
        RecordsOf(again) != records)
        abort();
    return 0;
}
