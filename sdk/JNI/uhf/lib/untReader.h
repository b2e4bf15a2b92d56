// Reader control of the UHF reader (reader commands 0x02 to 0x08) and its
// own two settings, RF power and inventory threshold (reader command 0xF8).
#ifndef ULVANE_UNTREADER_H
#define ULVANE_UNTREADER_H

enum {
    UHF_CMD_SET_ADDRESS = 0x02,
    UHF_CMD_GET_ADDRESS = 0x03,
    UHF_CMD_VERSION = 0x04,
    UHF_CMD_SERIAL = 0x05,
    UHF_CMD_BUZZER = 0x06,
    UHF_CMD_LED = 0x07,
    UHF_CMD_READER_NO = 0x08,
    UHF_CMD_PARAM = 0xF8,
    UHF_PARAM_POWER = 0x01,
    UHF_PARAM_MIN_RSSI = 0x02,
};

// First set: used by the Java binding.
int RK_SetReaderID_(int OldID, int NewID);
int RK_GetReaderID_(int ReaderID);
int Get_ReaderVersion_(int ReaderID);
int GetReaderSerial_(int ReaderID, char *ReaderSerial);
int Buzzer_(int ReaderID, unsigned char Time_ON, unsigned char Time_OFF, unsigned char Cycle);
int LED_(int ReaderID, unsigned char LEDIndex, unsigned char Time_ON, unsigned char Time_OFF,
         unsigned char Cycle, unsigned char LedIndexOn);
int GetReaderNo_(int ReaderID, char *ReaderNo);

// Second set: used by the API class. Same behaviour.
int HID_SetReaderID_(int OldID, int NewID);
int HID_GetReaderID_(int ReaderID);
int HID_Get_ReaderVersion_(int ReaderID);
int HID_GetReaderSerial_(int ReaderID, char *ReaderSerial);
int HID_Buzzer_(int ReaderID, unsigned char Time_ON, unsigned char Time_OFF, unsigned char Cycle);
int HID_LED_(int ReaderID, unsigned char LEDIndex, unsigned char Time_ON, unsigned char Time_OFF,
             unsigned char Cycle, unsigned char LedIndexOn);
int HID_GetReaderNo_(int ReaderID, char *ReaderNo);

// Reader command 0xF8. Sets give 1 or -1; gets the value (0 to 65535) or -1.
int HID_SetPower(int ReaderID, int PowerValue);
int HID_GetPower(int ReaderID);
int HID_SetMinRSSI(int ReaderID, int RSSI);
int HID_GetMinRSSI(int ReaderID);

// Opens the first UHF reader with these IDs, closing any open one first:
// 1 open, -1 none found or not claimable, -2 it did not open.
int HID_OpenPort_(int VID, int PID);

#endif
