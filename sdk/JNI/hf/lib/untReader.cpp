// Reader control: commands addressed to the HF reader itself.
#include "untReader.h"
#include "untFunction.h"

#include <cstring>

enum {
    CMD_CHANGE_BAUD = 0x01,
    CMD_SET_ADDRESS = 0x02,
    CMD_GET_ADDRESS = 0x03,
    CMD_GET_VERSION = 0x04,
    CMD_GET_SERIAL = 0x05,
    CMD_BUZZER = 0x06,
    CMD_LED = 0x07,
    CMD_GET_READER_NO = 0x08,
    CMD_LED_DISPLAY = 0x09,
    CMD_PARAM = 0x0F,
    CMD_SEARCH_MODE = 0x20,
    CMD_ANTENNA_FIELD = 0x21,
    CMD_READ_MEMORY = 0xB1,
    CMD_WRITE_MEMORY = 0xB2,
    CMD_PASS_THROUGH = 0xFB,
    CMD_MODULE433 = 0xFC,
    CMD_LF_CARD_ID = 0xFD,
    CMD_SELECT_ANTENNA = 0xFE,

    CONTROL_WINDOW = 1,          // reply window of every control command
    MEMORY_HEADER = 6,           // 0x00 0x00, address 2, length 2
    WORD_BITS = 16,              // addresses and lengths sent as hi, lo
    VALUE16_LEN = 2,             // the address and version replies
    MEMORY_SIZE = 0x10000,       // the reader's memory: 64 KiB
};

static const int Bounds[] = {4800, 9600, 14400, 19200, 28800, 38400, 57600, 115200};

static unsigned char Lo(int v) { return static_cast<unsigned char>(v); }
static unsigned char Hi(int v) { return static_cast<unsigned char>(v >> 8); }

// One control transaction: the status byte (0 or more) with the reply data
// in Reply and its length in ReplyLen, or -1.
static int Run(int ReaderID, unsigned char Cmd, const unsigned char *Data, int Len,
               unsigned char *Reply, int &ReplyLen, int Window = CONTROL_WINDOW)
{
    unsigned char status = 0;
    int n = Transact(ReaderID, Cmd, Data, Len, Reply, &status, Window, SLEEP_TIME_DEFAULT);
    if (n < 0)
        return -1;
    ReplyLen = n;
    return status;
}

// Commands whose only output is "accepted or not".
static int RunSimple(int ReaderID, unsigned char Cmd, const unsigned char *Data, int Len)
{
    unsigned char reply[REPLY_BUF_SIZE];
    int len = 0;
    return Run(ReaderID, Cmd, Data, Len, reply, len) == 0 ? 1 : -1;
}

// Commands whose output is all the reply data, OutMax bytes at most: a
// longer reply is not the answer asked for and is refused.
static int RunCopyAll(int ReaderID, unsigned char Cmd, const unsigned char *Data, int Len,
                      unsigned char *Out, int *OutLen, int OutMax = REPLY_DATA_MAX)
{
    if (!Out)
        return -1;
    unsigned char reply[REPLY_BUF_SIZE];
    int len = 0;
    if (Run(ReaderID, Cmd, Data, Len, reply, len) != 0 || len > OutMax)
        return -1;
    memcpy(Out, reply, static_cast<size_t>(len));
    if (OutLen)
        *OutLen = len;
    return 1;
}

// Commands answering a 16-bit value: the value, 0 on a non-zero status.
// A reply too short to carry the value is a bad reply, not a value.
static int RunValue16(int ReaderID, unsigned char Cmd)
{
    unsigned char reply[REPLY_BUF_SIZE];
    int len = 0;
    int st = Run(ReaderID, Cmd, nullptr, 0, reply, len);
    if (st < 0)
        return -1;
    if (st != 0)
        return 0;
    if (len < VALUE16_LEN)
        return -1;
    return (reply[0] << 8) | reply[1];
}

int ChangeBound_(int ReaderID, int NewBound)
{
    (void)ReaderID;
    // A rate the reader has no index for is refused: any index sent in its
    // place would leave the reader at a rate the caller does not reopen at.
    int index = -1;
    for (unsigned i = 0; i < sizeof Bounds / sizeof Bounds[0]; i++) {
        if (Bounds[i] == NewBound) {
            index = static_cast<int>(i);
            break;
        }
    }
    if (index < 0)
        return -1;
    unsigned char data = Lo(index);
    unsigned char reply[REPLY_BUF_SIZE];
    int len = 0;
    // Address 0 reaches the attached reader whatever its own address.
    return Run(0, CMD_CHANGE_BAUD, &data, 1, reply, len);
}

int RK_SetReaderID_(int OldID, int NewID)
{
    // A cut address would leave the reader answering to one nobody chose.
    if (!FitsWire(NewID, WORD_BITS))
        return -1;
    unsigned char data[4] = {Hi(NewID), Lo(NewID), 0, 0};
    unsigned char reply[REPLY_BUF_SIZE];
    int len = 0;
    return Run(OldID, CMD_SET_ADDRESS, data, sizeof data, reply, len) < 0 ? -1 : 1;
}

int RK_GetReaderID_(int ReaderID)
{
    return RunValue16(ReaderID, CMD_GET_ADDRESS);
}

int Get_ReaderVersion_(int ReaderID)
{
    return RunValue16(ReaderID, CMD_GET_VERSION);
}

static int GetIdentity(int ReaderID, unsigned char Cmd, unsigned char *Out)
{
    if (!Out)
        return -1;
    unsigned char reply[REPLY_BUF_SIZE];
    int len = 0;
    int st = Run(ReaderID, Cmd, nullptr, 0, reply, len);
    if (st < 0)
        return -1;
    if (st == 0)
        memcpy(Out, reply, static_cast<size_t>(len));
    return len;
}

int GetReaderSerial_(int ReaderID, unsigned char *ReaderSerial)
{
    return GetIdentity(ReaderID, CMD_GET_SERIAL, ReaderSerial);
}

int GetReaderNo_(int ReaderID, unsigned char *ReadeNo)
{
    return GetIdentity(ReaderID, CMD_GET_READER_NO, ReadeNo);
}

int Buzzer2_(int ReaderID, int Time_ON, int Time_OFF, int Cycle)
{
    unsigned char data[3] = {Lo(Time_ON), Lo(Time_OFF), Lo(Cycle)};
    return RunSimple(ReaderID, CMD_BUZZER, data, sizeof data);
}

int LED2_(int ReaderID, int LEDIndex, int Time_ON, int Time_OFF, int Cycle, int LedIndexOn)
{
    unsigned char data[5] = {Lo(LEDIndex), Lo(Time_ON), Lo(Time_OFF), Lo(Cycle), Lo(LedIndexOn)};
    return RunSimple(ReaderID, CMD_LED, data, sizeof data);
}

// Digits the text fills on the display: a '.' after another character
// shares that character's digit.
static int DisplayDigits(const char *text, int len)
{
    int count = 0;
    for (int i = 0; i < len; i++) {
        if (text[i] == '.' && i > 0 && text[i - 1] != '.')
            continue;
        count++;
    }
    return count;
}

int LEDDisplay_(int ReaderID, int Alignment, const char *LEDText)
{
    if (!LEDText)
        return -1;
    int len = static_cast<int>(strnlen(LEDText, LED_DISPLAY_TEXT_MAX));
    int pad = 0;
    if (Alignment == 2 || Alignment == 3) {
        int room = LED_DISPLAY_DIGITS - DisplayDigits(LEDText, len);
        // Padding only makes sense for a text that fits the display.
        if (room < 0)
            return -1;
        pad = Alignment == 3 ? room : room / 2;
    }
    unsigned char data[1 + LED_DISPLAY_DIGITS + LED_DISPLAY_TEXT_MAX] = {0};
    int n = pad + len;
    data[0] = static_cast<unsigned char>(n);
    memcpy(data + 1 + pad, LEDText, static_cast<size_t>(len));
    return RunSimple(ReaderID, CMD_LED_DISPLAY, data, n + 1);
}

int AntennaStatus_(int ReaderID, bool Status)
{
    unsigned char data = Status ? 1 : 0;
    if (CombineByte_Send(CMD_ANTENNA_FIELD, ReaderID, 1, &data) <= 0)
        return -1;
    unsigned char in[REPLY_BUF_SIZE] = {0};
    int n = ReadData_(ReaderID, in, CONTROL_WINDOW, SLEEP_TIME_DEFAULT);
    // -2 is for silence only; a reply that broke the link's limits is -1.
    if (n == 0)
        return -2;
    if (n < 0)
        return -1;
    int id = 0;
    unsigned char cmd = 0, status = 0;
    unsigned char reply[REPLY_BUF_SIZE];
    if (DecodeByte_Receive(&id, &cmd, &status, n, in, reply) < 0)
        return -1;
    return status == 0 ? 1 : -1;
}

int SearchCardMode_(int ReaderID, int Mode)
{
    if (!FitsWire(Mode, SETTING_BYTE_BITS))
        return -1;
    unsigned char data = Lo(Mode);
    return RunSimple(ReaderID, CMD_SEARCH_MODE, &data, 1);
}

int SearchCardMode_2(int ReaderID, int Mode, int Param)
{
    if (!FitsWire(Mode, SETTING_BYTE_BITS) || !FitsWire(Param, SETTING_BYTE_BITS))
        return -1;
    unsigned char data[2] = {Lo(Mode), Lo(Param)};
    return RunSimple(ReaderID, CMD_SEARCH_MODE, data, sizeof data);
}

int LFCard_ReadID_(int ReaderID, unsigned char *CardID)
{
    return RunCopyAll(ReaderID, CMD_LF_CARD_ID, nullptr, 0, CardID, nullptr);
}

static bool MemoryRangeFits(int AddrBegin, int DataLen)
{
    return FitsWire(AddrBegin, WORD_BITS) && FitsWire(DataLen, WORD_BITS);
}

// A write past the end of the memory would wrap or be cut by the reader.
static bool MemoryWriteFits(int AddrBegin, int DataLen)
{
    return WriteCountFits(DataLen, MEMORY_WRITE_MAX) && SpanFits(AddrBegin, DataLen, MEMORY_SIZE);
}

static void MemoryHeader(unsigned char *data, int AddrBegin, int DataLen)
{
    data[0] = 0x00;
    data[1] = 0x00;
    data[2] = Hi(AddrBegin);
    data[3] = Lo(AddrBegin);
    data[4] = Hi(DataLen);
    data[5] = Lo(DataLen);
}

int WriteFlash(int ReaderID, int AddrBegin, int DataLen, const unsigned char *DataToWrite)
{
    if (!DataToWrite || !MemoryWriteFits(AddrBegin, DataLen))
        return -1;
    unsigned char data[REQUEST_BUF_SIZE];
    MemoryHeader(data, AddrBegin, DataLen);
    memcpy(data + MEMORY_HEADER, DataToWrite, static_cast<size_t>(DataLen));
    return RunSimple(ReaderID, CMD_WRITE_MEMORY, data, MEMORY_HEADER + DataLen);
}

int ReadFlash(int ReaderID, int AddrBegin, int DataLen, unsigned char *DataRead)
{
    if (!MemoryRangeFits(AddrBegin, DataLen))
        return -1;
    unsigned char data[MEMORY_HEADER];
    MemoryHeader(data, AddrBegin, DataLen);
    // The caller's room is the DataLen bytes asked for.
    return RunCopyAll(ReaderID, CMD_READ_MEMORY, data, sizeof data, DataRead, nullptr, DataLen);
}

// [Index, ParamLen bytes of Param] into data; the data length or -1.
static int ParamRequest(unsigned char *data, int Index, int ParamLen, const unsigned char *Param)
{
    // A cut index would name another of the reader's parameters.
    if (ParamLen < 0 || ParamLen > PARAM_MAX || (ParamLen > 0 && !Param) ||
        !FitsWire(Index, SETTING_BYTE_BITS))
        return -1;
    data[0] = Lo(Index);
    if (ParamLen > 0)
        memcpy(data + 1, Param, static_cast<size_t>(ParamLen));
    return ParamLen + 1;
}

int SetParam_(int ReaderID, int Index, int ParamLen, const unsigned char *Param)
{
    unsigned char data[REQUEST_BUF_SIZE];
    int n = WriteCountFits(ParamLen, PARAM_MAX) ? ParamRequest(data, Index, ParamLen, Param) : -1;
    if (n < 0)
        return -1;
    return RunSimple(ReaderID, CMD_PARAM, data, n);
}

int GetParam_(int ReaderID, int Index, int ParamLen, const unsigned char *Param, int &OutLen,
              unsigned char *OutResult)
{
    unsigned char data[REQUEST_BUF_SIZE];
    int n = ParamRequest(data, Index, ParamLen, Param);
    if (n < 0)
        return -1;
    return RunCopyAll(ReaderID, CMD_PARAM, data, n, OutResult, &OutLen);
}

int Set433ModuleParam_(int ReaderID, const unsigned char *Param)
{
    if (!Param)
        return -1;
    unsigned char data[1 + MODULE433_PARAM_SIZE];
    data[0] = 0x01;
    memcpy(data + 1, Param, MODULE433_PARAM_SIZE);
    return RunSimple(ReaderID, CMD_MODULE433, data, sizeof data);
}

int Get433ModuleParam_(int ReaderID, unsigned char *Param)
{
    if (!Param)
        return -1;
    unsigned char data = 0x00;
    // Zeroed: exactly 8 bytes are handed out whatever the reply length.
    unsigned char reply[REPLY_BUF_SIZE] = {0};
    int len = 0;
    if (Run(ReaderID, CMD_MODULE433, &data, 1, reply, len) != 0)
        return -1;
    memcpy(Param, reply, MODULE433_PARAM_SIZE);
    return 1;
}

int SelectAntenna_(int ReaderID, unsigned char AntennaID)
{
    return RunSimple(ReaderID, CMD_SELECT_ANTENNA, &AntennaID, 1);
}

int SendCMD_(int ReaderID, int Mode, int TimeOut, int ParamLen, const unsigned char *Param,
             int &OutLen, unsigned char *OutResult)
{
    if (ParamLen < 0 || ParamLen > SENDCMD_PARAM_MAX || (ParamLen > 0 && !Param) || !OutResult ||
        !FitsWire(Mode, SETTING_BYTE_BITS))
        return -1;
    unsigned char data[REQUEST_BUF_SIZE];
    data[0] = Lo(Mode);
    data[1] = Lo(TimeOut);
    if (ParamLen > 0)
        memcpy(data + 2, Param, static_cast<size_t>(ParamLen));
    unsigned char reply[REPLY_BUF_SIZE];
    int len = 0;
    if (Run(ReaderID, CMD_PASS_THROUGH, data, ParamLen + 2, reply, len, TimeOut) != 0)
        return -1;
    memcpy(OutResult, reply, static_cast<size_t>(len));
    OutLen = len;
    return 1;
}
