// The service's request parser: a WebSocket text message as a page sends
// it (the frame's UTF-8 decoded by the socket) turned into a task.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QString>

#include "readertask.h"
#include "readerwebsocketsvr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static readerwebsocketsvr *server = new readerwebsocketsvr();
    const QString message = QString::fromUtf8(reinterpret_cast<const char *>(data),
                                              static_cast<int>(size));
    ReaderTask task;
    if (server->ParseMessage(message, nullptr, task) &&
        (task.FunctionID != readerwebsocketsvr::TryToInt(message.section(QChar(0xFFFA), 14, 14)) ||
         task.client != nullptr))
        abort();
    return 0;
}
