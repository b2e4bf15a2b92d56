// Reader control and the reader's own settings: each is one command
// transaction on the HID frame.
#include "untReader.h"

#include <cstring>

#include "untFunction.h"

namespace {

const int kWindow = 1;   // reply window; the HID link ignores it
const int kParamBits = 16;   // a setting travels as hi, lo

// Sends a reader command and hands back the reply: data length (0 or more)
// with the status byte, or -1 for no valid reply.
int Exchange(int ReaderID, unsigned char Cmd, const unsigned char *Data, int LenData,
             unsigned char *Reply, unsigned char *Status)
{
    return Transact(ReaderID, Cmd, Data, LenData, Reply, Status, kWindow);
}

// Commands whose result is 1 for status 0 and -1 otherwise.
int Simple(int ReaderID, unsigned char Cmd, const unsigned char *Data, int LenData)
{
    unsigned char reply[REPLY_BUF_SIZE];
    unsigned char status = 0;
    if (Exchange(ReaderID, Cmd, Data, LenData, reply, &status) < 0 || status != 0)
        return -1;
    return 1;
}

// Address and version: a 16-bit value from data bytes 0 and 1; 0 for a
// non-zero status; -1 for no valid reply or a reply too short to hold it.
int Value16(int ReaderID, unsigned char Cmd)
{
    unsigned char reply[REPLY_BUF_SIZE];
    unsigned char status = 0;
    int n = Exchange(ReaderID, Cmd, nullptr, 0, reply, &status);
    if (n < 0)
        return -1;
    if (status != 0)
        return 0;
    if (n < 2)
        return -1;
    return reply[0] * 256 + reply[1];
}

// Serial and reader number: all reply data, copied only for status 0; the
// data length whenever a reply decodes.
int AllData(int ReaderID, unsigned char Cmd, char *Out)
{
    unsigned char reply[REPLY_BUF_SIZE];
    unsigned char status = 0;
    int n = Exchange(ReaderID, Cmd, nullptr, 0, reply, &status);
    if (n < 0)
        return -1;
    if (status == 0 && n > 0)
        std::memcpy(Out, reply, n);
    return n;
}

int SetParam(int ReaderID, unsigned char Sub, int Value)
{
    // A cut value would set the reader to one nobody asked for.
    if (!FitsWire(Value, kParamBits))
        return -1;
    const unsigned char data[3] = {Sub, (unsigned char)(Value >> 8), (unsigned char)Value};
    return Simple(ReaderID, UHF_CMD_PARAM, data, sizeof data);
}

int GetParam(int ReaderID, unsigned char Sub)
{
    unsigned char reply[REPLY_BUF_SIZE];
    unsigned char status = 0;
    int n = Exchange(ReaderID, UHF_CMD_PARAM, &Sub, 1, reply, &status);
    // Byte 0 is not looked at; a reply without bytes 1 and 2 holds no value.
    if (n < 3 || status != 0)
        return -1;
    return reply[1] * 256 + reply[2];
}

}  // namespace

int RK_SetReaderID_(int OldID, int NewID)
{
    // A cut address would leave the reader answering to one nobody chose.
    if (!FitsWire(NewID, READER_ADDRESS_BITS))
        return -1;
    // The reader reads only the first two bytes; the other two are sent as 0.
    const unsigned char data[4] = {(unsigned char)(NewID >> 8), (unsigned char)NewID, 0, 0};
    unsigned char reply[REPLY_BUF_SIZE];
    unsigned char status = 0;
    return Exchange(OldID, UHF_CMD_SET_ADDRESS, data, sizeof data, reply, &status) < 0 ? -1 : 1;
}

int RK_GetReaderID_(int ReaderID) { return Value16(ReaderID, UHF_CMD_GET_ADDRESS); }
int Get_ReaderVersion_(int ReaderID) { return Value16(ReaderID, UHF_CMD_VERSION); }
int GetReaderSerial_(int ReaderID, char *ReaderSerial) { return AllData(ReaderID, UHF_CMD_SERIAL, ReaderSerial); }
int GetReaderNo_(int ReaderID, char *ReaderNo) { return AllData(ReaderID, UHF_CMD_READER_NO, ReaderNo); }

int Buzzer_(int ReaderID, unsigned char Time_ON, unsigned char Time_OFF, unsigned char Cycle)
{
    const unsigned char data[3] = {Time_ON, Time_OFF, Cycle};
    return Simple(ReaderID, UHF_CMD_BUZZER, data, sizeof data);
}

int LED_(int ReaderID, unsigned char LEDIndex, unsigned char Time_ON, unsigned char Time_OFF,
         unsigned char Cycle, unsigned char LedIndexOn)
{
    const unsigned char data[5] = {LEDIndex, Time_ON, Time_OFF, Cycle, LedIndexOn};
    return Simple(ReaderID, UHF_CMD_LED, data, sizeof data);
}

int HID_SetReaderID_(int OldID, int NewID) { return RK_SetReaderID_(OldID, NewID); }
int HID_GetReaderID_(int ReaderID) { return RK_GetReaderID_(ReaderID); }
int HID_Get_ReaderVersion_(int ReaderID) { return Get_ReaderVersion_(ReaderID); }
int HID_GetReaderSerial_(int ReaderID, char *ReaderSerial) { return GetReaderSerial_(ReaderID, ReaderSerial); }
int HID_GetReaderNo_(int ReaderID, char *ReaderNo) { return GetReaderNo_(ReaderID, ReaderNo); }

int HID_Buzzer_(int ReaderID, unsigned char Time_ON, unsigned char Time_OFF, unsigned char Cycle)
{
    return Buzzer_(ReaderID, Time_ON, Time_OFF, Cycle);
}

int HID_LED_(int ReaderID, unsigned char LEDIndex, unsigned char Time_ON, unsigned char Time_OFF,
             unsigned char Cycle, unsigned char LedIndexOn)
{
    return LED_(ReaderID, LEDIndex, Time_ON, Time_OFF, Cycle, LedIndexOn);
}

int HID_SetPower(int ReaderID, int PowerValue) { return SetParam(ReaderID, UHF_PARAM_POWER, PowerValue); }
int HID_GetPower(int ReaderID) { return GetParam(ReaderID, UHF_PARAM_POWER); }
int HID_SetMinRSSI(int ReaderID, int RSSI) { return SetParam(ReaderID, UHF_PARAM_MIN_RSSI, RSSI); }
int HID_GetMinRSSI(int ReaderID) { return GetParam(ReaderID, UHF_PARAM_MIN_RSSI); }

// libulvane has no serial link, so opening the USB reader is the HF open
// of the HID link with the UHF reader's IDs.
int HID_OpenPort_(int VID, int PID)
{
    return HID_OpenUSBPort_(VID, PID);
}
