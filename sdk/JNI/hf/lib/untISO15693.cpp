// ISO 15693 vicinity tag commands: build the request data, run one command
// transaction, hand the reply data back unchanged.
#include "untISO15693.h"

#include <cstring>

#include "untFunction.h"

namespace {

enum : unsigned char {
    CMD_INVENTORY = 0x70,
    CMD_STAY_QUIET = 0x71,
    CMD_SELECT = 0x72,
    CMD_RESET_TO_READY = 0x73,
    CMD_READ = 0x74,
    CMD_WRITE = 0x75,
    CMD_LOCK_BLOCK = 0x76,
    CMD_WRITE_AFI = 0x77,
    CMD_LOCK_AFI = 0x78,
    CMD_WRITE_DSFID = 0x79,
    CMD_LOCK_DSFID = 0x7A,
    CMD_SYSTEM_INFO = 0x7B,
    CMD_BLOCK_SECURITY = 0x7C,
    CMD_MULTI_INVENTORY = 0x7D,
    CMD_MULTI_WRITE = 0x7E,
};

// Reply windows in units of 100 ms.
enum { WINDOW_100MS = 1, WINDOW_200MS = 2, WINDOW_400MS = 4 };

// Model and UID lead most requests; the multi-block write adds block, count
// and data length after them.
enum { HEADER_LEN = 1 + ISO15693_UID_LEN, MULTI_WRITE_HEADER_LEN = HEADER_LEN + 2 };

static_assert(ISO15693_REPLY_MAX == FRAME_MAX - 7, "reply data bound follows the frame limit");
static_assert(HEADER_LEN + 1 + ISO15693_WRITE_DATA_MAX <= REQUEST_BUF_SIZE, "write fits its request room");

// One transaction; on success copies the reply data out when the caller
// wants it. Replies longer than a frame can carry are refused so that the
// caller's buffer, sized for a frame, is never overrun.
int Exchange(int ReaderID, unsigned char Cmd, const unsigned char *Req, int ReqLen, int Window,
             unsigned char *PData, unsigned char *PLen)
{
    unsigned char reply[REPLY_BUF_SIZE];
    int n = 0;
    int rc = CardTransact(ReaderID, Cmd, Req, ReqLen, reply, &n, Window);
    if (rc == 1 && PData && PLen) {
        memcpy(PData, reply, static_cast<size_t>(n));
        *PLen = static_cast<unsigned char>(n);
    }
    return rc;
}

// Writes Model and the UID (as given, no reordering) into Req; returns the
// number of bytes written.
int PutHeader(unsigned char *Req, unsigned char Model, const unsigned char *PUID)
{
    Req[0] = Model;
    memcpy(Req + 1, PUID, ISO15693_UID_LEN);
    return HEADER_LEN;
}

// Commands whose request is Model, UID and optionally one more byte, and
// which return nothing.
int AddressedCommand(int ReaderID, unsigned char Cmd, unsigned char Model, const unsigned char *PUID,
                     const unsigned char *Extra)
{
    if (!PUID)
        return -1;
    unsigned char req[REQUEST_BUF_SIZE];
    int len = PutHeader(req, Model, PUID);
    if (Extra)
        req[len++] = *Extra;
    return Exchange(ReaderID, Cmd, req, len, WINDOW_100MS, nullptr, nullptr);
}

// Read and block security: Model, UID, first block, count; reply data out.
int BlockRangeQuery(int ReaderID, unsigned char Cmd, int Window, unsigned char Model,
                    const unsigned char *PUID, unsigned char StartBlockID, unsigned char BlockNums,
                    unsigned char *PData, unsigned char *PLen)
{
    if (!PUID || !PData || !PLen)
        return -1;
    unsigned char req[REQUEST_BUF_SIZE];
    int len = PutHeader(req, Model, PUID);
    req[len++] = StartBlockID;
    req[len++] = BlockNums;
    return Exchange(ReaderID, Cmd, req, len, Window, PData, PLen);
}

}  // namespace

int ISO15693_Inventory(int ReaderID, unsigned char *PData, unsigned char *PLen)
{
    if (!PData || !PLen)
        return -1;
    return Exchange(ReaderID, CMD_INVENTORY, nullptr, 0, WINDOW_100MS, PData, PLen);
}

int ISO15693_Stay_Quiet(int ReaderID, const unsigned char *PUID)
{
    if (!PUID)
        return -1;
    return Exchange(ReaderID, CMD_STAY_QUIET, PUID, ISO15693_UID_LEN, WINDOW_100MS, nullptr, nullptr);
}

int ISO15693_Select(int ReaderID, unsigned char Model, const unsigned char *PUID)
{
    (void)Model;  // the reader's select takes the UID alone
    if (!PUID)
        return -1;
    return Exchange(ReaderID, CMD_SELECT, PUID, ISO15693_UID_LEN, WINDOW_100MS, nullptr, nullptr);
}

int ISO15693_Reset_To_Ready(int ReaderID, unsigned char Model, const unsigned char *PUID)
{
    return AddressedCommand(ReaderID, CMD_RESET_TO_READY, Model, PUID, nullptr);
}

int ISO15693_Read(int ReaderID, unsigned char Model, const unsigned char *PUID,
                  unsigned char StartBlockID, unsigned char BlockNums,
                  unsigned char *PData, unsigned char *PLen)
{
    return BlockRangeQuery(ReaderID, CMD_READ, WINDOW_200MS, Model, PUID, StartBlockID, BlockNums,
                           PData, PLen);
}

int ISO15693_Write(int ReaderID, unsigned char Model, const unsigned char *PUID,
                   unsigned char BlockID, unsigned char DataLen, const unsigned char *PData)
{
    if (!PUID || !PData || !WriteCountFits(DataLen, ISO15693_WRITE_DATA_MAX))
        return -1;
    unsigned char req[REQUEST_BUF_SIZE];
    int len = PutHeader(req, Model, PUID);
    req[len++] = BlockID;
    memcpy(req + len, PData, DataLen);
    len += DataLen;
    return Exchange(ReaderID, CMD_WRITE, req, len, WINDOW_400MS, nullptr, nullptr);
}

int ISO15693_Lock_Block(int ReaderID, unsigned char Model, const unsigned char *PUID,
                        unsigned char BlockID)
{
    return AddressedCommand(ReaderID, CMD_LOCK_BLOCK, Model, PUID, &BlockID);
}

int ISO15693_Write_AFI(int ReaderID, unsigned char Model, const unsigned char *PUID, unsigned char AFI)
{
    return AddressedCommand(ReaderID, CMD_WRITE_AFI, Model, PUID, &AFI);
}

int ISO15693_Lock_AFI(int ReaderID, unsigned char Model, const unsigned char *PUID)
{
    return AddressedCommand(ReaderID, CMD_LOCK_AFI, Model, PUID, nullptr);
}

int ISO15693_Write_DSFID(int ReaderID, unsigned char Model, const unsigned char *PUID,
                         unsigned char DSFID)
{
    return AddressedCommand(ReaderID, CMD_WRITE_DSFID, Model, PUID, &DSFID);
}

int ISO15693_Lock_DSFID(int ReaderID, unsigned char Model, const unsigned char *PUID)
{
    return AddressedCommand(ReaderID, CMD_LOCK_DSFID, Model, PUID, nullptr);
}

int ISO15693_Get_System_Information(int ReaderID, unsigned char Model, const unsigned char *PUID,
                                    unsigned char *PData, unsigned char *PLen)
{
    if (!PUID || !PData || !PLen)
        return -1;
    unsigned char req[REQUEST_BUF_SIZE];
    int len = PutHeader(req, Model, PUID);
    return Exchange(ReaderID, CMD_SYSTEM_INFO, req, len, WINDOW_100MS, PData, PLen);
}

int ISO15693_Get_Block_Security(int ReaderID, unsigned char Model, const unsigned char *PUID,
                                unsigned char StartBlockID, unsigned char BlockNums,
                                unsigned char *PData, unsigned char *PLen)
{
    return BlockRangeQuery(ReaderID, CMD_BLOCK_SECURITY, WINDOW_100MS, Model, PUID, StartBlockID,
                           BlockNums, PData, PLen);
}

int ISO15693_Multi_Inventory(int ReaderID, unsigned char AFIEnable, unsigned char AFI,
                             unsigned char *PData, unsigned char *PLen)
{
    if (!PData || !PLen)
        return -1;
    const unsigned char req[2] = {AFIEnable, AFI};
    return Exchange(ReaderID, CMD_MULTI_INVENTORY, req, sizeof req, WINDOW_100MS, PData, PLen);
}

int ISO15693_MultiWrite(int ReaderID, unsigned char Model, const unsigned char *PUID,
                        unsigned char BlockID, unsigned char BlockNums, unsigned char DataLen,
                        const unsigned char *PData)
{
    // Bounded by the frame: the header and the data must fit one request.
    if (!PUID || !PData || !WriteCountFits(DataLen, HID_DATA_MAX - MULTI_WRITE_HEADER_LEN))
        return -1;
    unsigned char req[HID_DATA_MAX];
    int len = PutHeader(req, Model, PUID);
    req[len++] = BlockID;
    req[len++] = BlockNums;
    memcpy(req + len, PData, DataLen);
    len += DataLen;
    return Exchange(ReaderID, CMD_MULTI_WRITE, req, len, WINDOW_400MS, nullptr, nullptr);
}
