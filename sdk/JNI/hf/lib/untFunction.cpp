// Reader frame codec and the command transaction.
#include "untFunction.h"

#include <cstdint>
#include <cstring>
#include <sys/time.h>

enum {
    STX = 0x02,               // opens a serial frame
    ETX = 0x03,               // closes it
    DLE = 0x10,               // precedes an inner 0x02, 0x03 or 0x10
    HID_REQUEST_OVERHEAD = 6, // length 2, address 2, command, check
    SERIAL_REPLY_OVERHEAD = 9,// STX, length 2, address 2, command, status, check, ETX
    STUFF_BUF_SIZE = 2 * FRAME_MAX,
    REPLY_WINDOW_UNIT_MS = 100,
    REPLY_WINDOW_MAX_MS = 10 * 60 * 1000, // a window beyond this is a caller's mistake
};

#ifdef ULVANE_LIB
// libulvane has no serial link and no selector: closing its reader must not
// stop the next open from carrying frames.
static const bool CLOSE_DESELECTS_LINK = false;
#else
static const bool CLOSE_DESELECTS_LINK = true;
#endif

int FaceID = FACE_HID;
static int h_Serial = 0;
static unsigned long msStart = 0;
static bool bCycle = true;

int GetTickCount()
{
    timeval tv;
    gettimeofday(&tv, nullptr);
    int64_t ms = static_cast<int64_t>(tv.tv_sec) * 1000 + tv.tv_usec / 1000;
    return static_cast<int>(static_cast<uint32_t>(ms));
}

static bool NeedsStuffing(unsigned char b)
{
    return b == STX || b == ETX || b == DLE;
}

int ConvertData(int LenIn, const unsigned char *In, unsigned char *Out)
{
    if (LenIn <= 0)
        return 0;
    if (LenIn == 1) {
        Out[0] = In[0];
        return 1;
    }
    int n = 0;
    Out[n++] = In[0];
    for (int i = 1; i < LenIn - 1; i++) {
        if (NeedsStuffing(In[i]))
            Out[n++] = DLE;
        Out[n++] = In[i];
    }
    Out[n++] = In[LenIn - 1];
    return n;
}

int De_ConvertData(int LenIn, const unsigned char *In, unsigned char *Out)
{
    if (LenIn <= 0)
        return 0;
    if (LenIn == 1) {
        Out[0] = In[0];
        return 1;
    }
    int n = 0;
    Out[n++] = In[0];
    bool dropped = false;
    for (int i = 1; i < LenIn - 1; i++) {
        if (In[i] == DLE && !dropped) {
            dropped = true;
            continue;
        }
        dropped = false;
        Out[n++] = In[i];
    }
    Out[n++] = In[LenIn - 1];
    return n;
}

// Builds the frame body shared by both forms: length, address, command,
// data, check. Returns the body length.
static int BuildBody(unsigned char *Out, unsigned char Cmd, int ReaderID, int LenData,
                     const unsigned char *Data)
{
    int len = LenData + HID_REQUEST_OVERHEAD;
    Out[0] = static_cast<unsigned char>(len >> 8);
    Out[1] = static_cast<unsigned char>(len);
    Out[2] = static_cast<unsigned char>(ReaderID >> 8);
    Out[3] = static_cast<unsigned char>(ReaderID);
    Out[4] = Cmd;
    if (LenData > 0)
        memcpy(Out + 5, Data, static_cast<size_t>(LenData));
    unsigned char check = 0;
    for (int i = 0; i < len - 1; i++)
        check ^= Out[i];
    Out[len - 1] = check;
    return len;
}

int SendData_(const unsigned char *Out, int LenOut)
{
    return WriteData(h_Serial, Out, LenOut);
}

static int SendSerial(unsigned char Cmd, int ReaderID, int LenData, const unsigned char *Data)
{
    unsigned char frame[FRAME_MAX];
    if (LenData + HID_REQUEST_OVERHEAD + 2 > FRAME_MAX)
        return -1;
    frame[0] = STX;
    int body = BuildBody(frame + 1, Cmd, ReaderID, LenData, Data);
    frame[body + 1] = ETX;
    unsigned char stuffed[STUFF_BUF_SIZE];
    int n = ConvertData(body + 2, frame, stuffed);
    // The limit holds for the frame as it goes on the line.
    if (n > FRAME_MAX)
        return -1;
    return SendData_(stuffed, n);
}

int CombineByte_Send(unsigned char Cmd, int ReaderID, int LenData, const unsigned char *Data)
{
    if (FaceID != FACE_SERIAL && FaceID != FACE_HID)
        return 0;
    if (LenData < 0 || (LenData > 0 && !Data))
        return -1;
    // Cut to the frame's 16 bits, another address would reach another
    // reader, or address 0, which every reader answers.
    if (!FitsWire(ReaderID, READER_ADDRESS_BITS))
        return -1;
    if (FaceID == FACE_SERIAL)
        return SendSerial(Cmd, ReaderID, LenData, Data);
    if (LenData > HID_DATA_MAX)
        return -1;
    unsigned char frame[FRAME_MAX];
    int len = BuildBody(frame, Cmd, ReaderID, LenData, Data);
    return HID_WriteData(frame, len);
}

// Whether the bytes hold a whole serial frame: an opening 0x02 and a later
// 0x03 that is not an escaped data byte.
static bool SerialReplyComplete(const unsigned char *In, int n)
{
    if (n <= 0 || In[0] != STX)
        return false;
    for (int i = 1; i < n; i++) {
        if (In[i] == DLE)
            i++;
        else if (In[i] == ETX)
            return true;
    }
    return false;
}

static int ReadSerial(unsigned char *In, int DelayTimes)
{
    int64_t windowMs = static_cast<int64_t>(DelayTimes) * REPLY_WINDOW_UNIT_MS;
    if (windowMs < 0)
        windowMs = 0;
    if (windowMs > REPLY_WINDOW_MAX_MS)
        windowMs = REPLY_WINDOW_MAX_MS;
    int count = ReadData(h_Serial, In, REPLY_BUF_SIZE);
    if (count < 0)
        count = 0;
    msStart = static_cast<unsigned long>(static_cast<uint32_t>(GetTickCount()));
    bCycle = true;
    while (bCycle && !SerialReplyComplete(In, count) && count < REPLY_BUF_SIZE) {
        int r = ReadData(h_Serial, In + count, REPLY_BUF_SIZE - count);
        if (r > 0)
            count += r;
        uint32_t elapsed = static_cast<uint32_t>(GetTickCount()) - static_cast<uint32_t>(msStart);
        bCycle = elapsed < windowMs;
    }
    bCycle = true;
    // A reply cut off by the window or the buffer may still be arriving.
    if (!SerialReplyComplete(In, count))
        LinkResyncBeforeNext();
    return count;
}

int ReadData_(int ReaderID, unsigned char *In, int DelayTimes, int SleepTime)
{
    (void)ReaderID;
    if (FaceID == FACE_SERIAL)
        return ReadSerial(In, DelayTimes);
    if (FaceID == FACE_HID) {
        int len = 0;
        int n = HID_ReadData(In, len, DelayTimes, SleepTime);
        // Less than a reply frame is no reply: its reports may be the start
        // of one that the next request must not read.
        if (n < HID_REPLY_OVERHEAD)
            LinkResyncBeforeNext();
        return n;
    }
    return 0;
}

static int DecodeSerial(int *ReaderID, unsigned char *Cmd, unsigned char *Status, int LenIn,
                        const unsigned char *In, unsigned char *Data)
{
    if (LenIn <= 0 || LenIn > REPLY_BUF_SIZE)
        return -1;
    unsigned char frame[REPLY_BUF_SIZE];
    int L = De_ConvertData(LenIn, In, frame);
    if (L < SERIAL_REPLY_OVERHEAD || L > FRAME_MAX)
        return -1;
    int length = (frame[1] << 8) | frame[2];
    if (L != length + 2)
        return -1;
    unsigned char check = 0;
    for (int i = 1; i <= L - 2; i++)
        check ^= frame[i];
    if (check != 0)
        return -2;
    *ReaderID = (frame[3] << 8) | frame[4];
    *Cmd = frame[5];
    *Status = frame[6];
    int m = L - SERIAL_REPLY_OVERHEAD;
    if (m > 0)
        memcpy(Data, frame + 7, static_cast<size_t>(m));
    return m;
}

int DecodeByte_Receive(int *ReaderID, unsigned char *Cmd, unsigned char *Status, int LenIn,
                       const unsigned char *In, unsigned char *Data)
{
    int m = -1;
    if (FaceID == FACE_SERIAL)
        m = DecodeSerial(ReaderID, Cmd, Status, LenIn, In, Data);
    else if (FaceID == FACE_HID)
        m = HID_DecodeByte_Receive(ReaderID, Cmd, Status, LenIn, In, Data);
    // What failed the checks may be part of a longer or earlier reply whose
    // rest would otherwise answer the next request.
    if (m < 0)
        LinkResyncBeforeNext();
    return m;
}

int Transact(int ReaderID, unsigned char Cmd, const unsigned char *Data, int LenData,
             unsigned char *Reply, unsigned char *Status, int DelayTimes, int SleepTime)
{
    if (!Reply || !Status)
        return -1;
    if (CombineByte_Send(Cmd, ReaderID, LenData, Data) <= 0)
        return -1;
    unsigned char in[REPLY_BUF_SIZE] = {0};
    int n = ReadData_(ReaderID, in, DelayTimes, SleepTime);
    if (n <= 0)
        return -1;
    // The reply's address and command are not compared with the request's.
    int replyID = 0;
    unsigned char replyCmd = 0;
    int m = DecodeByte_Receive(&replyID, &replyCmd, Status, n, in, Reply);
    return m < 0 ? -1 : m;
}

int CardTransact(int ReaderID, unsigned char Cmd, const unsigned char *Data, int LenData,
                 unsigned char *Reply, int *Len, int DelayTimes, int SleepTime)
{
    unsigned char status = 0;
    int n = Transact(ReaderID, Cmd, Data, LenData, Reply, &status, DelayTimes, SleepTime);
    if (n < 0 || n > REPLY_DATA_MAX)
        return -1;
    if (status != 0)
        return -3;
    if (Len)
        *Len = n;
    return 1;
}

// ---- link selection ----

int ClosePort_()
{
    if (h_Serial != 0)
        ClosePort(h_Serial);
    h_Serial = 0;
    FaceID = FACE_NONE;
    return 1;
}

int OpenPort_(int PortNumber, int Bound)
{
    if (h_Serial != 0)
        ClosePort_();
    int fd = OpenPort(PortNumber, Bound);
    if (fd <= 0)
        return 0;
    h_Serial = fd;
    FaceID = FACE_SERIAL;
    return 1;
}

int HID_OpenUSBPort_(int VID, int PID)
{
    HID_ClosePort();
    int r = HID_OpenPort(VID, PID);
    if (r > 0)
        FaceID = FACE_HID;
    return r;
}

int HID_OpenPortEx_(int VID, int PID, int ReaderID)
{
    HID_ClosePort();
    int r = HID_OpenPortwithID(VID, PID, ReaderID);
    if (r > 0)
        FaceID = FACE_HID;
    return r;
}

int HID_ClosePort_()
{
    if (CLOSE_DESELECTS_LINK)
        FaceID = FACE_NONE;
    return HID_ClosePort();
}
