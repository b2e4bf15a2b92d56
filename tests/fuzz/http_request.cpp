// The script server's request reader: whatever bytes a peer sends. Once a
// header block has ended, what follows it must not change the answer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QByteArray>

#include "webjssvr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray received(reinterpret_cast<const char *>(data), static_cast<int>(size));
    const ScriptRequest r = readScriptRequest(received);
    if (r.status == ScriptRequest::Complete) {
        const ScriptRequest more =
            readScriptRequest(received + "GET /KIVOCloudRFIDReaderAsync.js HTTP/1.1\r\n\r\n");
        if (more.status != ScriptRequest::Complete || more.resource != r.resource)
            abort();
    }
    return 0;
}
