// Reader frame codec and the command transaction.
#ifndef UNTFUNCTION_H
#define UNTFUNCTION_H

// The link below owns the frame limits and the HID reply decoding.
#include "PCComm.h"
#include "untRange.h"

enum {
    REQUEST_BUF_SIZE = 100, // an operation's request data, unless its family says otherwise
    HID_DATA_MAX = FRAME_MAX - 6,
    REPLY_DATA_MAX = FRAME_MAX - 7,   // reply data one frame can carry
    SLEEP_TIME_DEFAULT = 20,
};

// Interface selector: which link carries frames.
enum { FACE_NONE = 0, FACE_SERIAL = 1, FACE_HID = 2 };
extern int FaceID;

int CombineByte_Send(unsigned char Cmd, int ReaderID, int LenData, const unsigned char *Data);
int ReadData_(int ReaderID, unsigned char *In, int DelayTimes, int SleepTime);
int DecodeByte_Receive(int *ReaderID, unsigned char *Cmd, unsigned char *Status,
                       int LenIn, const unsigned char *In, unsigned char *Data);
int ConvertData(int LenIn, const unsigned char *In, unsigned char *Out);
int De_ConvertData(int LenIn, const unsigned char *In, unsigned char *Out);
int GetTickCount();
// Writes a built serial frame to the open port: bytes written or -1.
int SendData_(const unsigned char *Out, int LenOut);

// Link selection (the API's RK_ComInitial, RK_ComFree, RK_USBHIDInitial,
// RK_USBHIDInitialEx2 and RK_USBHIDFree).
int OpenPort_(int PortNumber, int Bound);     // 1 opened, 0 not
int ClosePort_();                             // 1; no link selected
int HID_OpenUSBPort_(int VID, int PID);       // 1, -1, -2
int HID_OpenPortEx_(int VID, int PID, int ReaderID);
int HID_ClosePort_();                         // 1 closed, 0 none open; no link selected

// One command transaction: frame and send `Cmd` with `LenData` bytes of
// `Data`, collect the reply within `DelayTimes` (units of 100 ms, serial
// link only) and check it. On success returns the reply data length (0 or
// more), with the data in `Reply` (REPLY_BUF_SIZE bytes) and the reader's
// status byte in `*Status`. Returns -1 when nothing was sent, no reply came
// or the reply failed its checks, or when LenData does not fit a frame.
int Transact(int ReaderID, unsigned char Cmd, const unsigned char *Data, int LenData,
             unsigned char *Reply, unsigned char *Status, int DelayTimes,
             int SleepTime = SLEEP_TIME_DEFAULT);

// The transaction of a card or tag command: 1 with the reply data in Reply
// and its length (at most REPLY_DATA_MAX) in *Len; -1 when nothing was sent,
// no reply came or it failed its checks; -3 when the reader answered with a
// non-zero status byte. *Len is written only on success.
int CardTransact(int ReaderID, unsigned char Cmd, const unsigned char *Data, int LenData,
                 unsigned char *Reply, int *Len, int DelayTimes,
                 int SleepTime = SLEEP_TIME_DEFAULT);

#endif
