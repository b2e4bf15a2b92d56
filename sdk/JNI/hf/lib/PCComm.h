// Reader link: the USB HID reports over libusb and the serial port over
// termios. This is the only code that touches either; the frame codec above
// it sees "write these frame bytes" and "collect the reply bytes".
#ifndef PCCOMM_H
#define PCCOMM_H

enum {
    FRAME_MAX = 200,          // a frame holds at most 200 bytes either way
    REPLY_BUF_SIZE = 1024,    // a reply is collected into this much
    HID_REPLY_OVERHEAD = 7,   // length 2, address 2, command, status, check
    HID_REPORT_SIZE = 64,     // every report, both directions, no report ID
    HID_PAYLOAD_MAX = 63,     // frame bytes one report carries
    HID_EP_OUT = 0x01,        // requests are always written here
    HID_TIMEOUT_MS = 2000,    // per interrupt transfer
    HID_CLASS = 3,
    HID_TRANSFER_INTERRUPT = 3,
    SERIAL_READ_MAX = 1024,   // one serial read takes at most this much
    SERIAL_WAIT_S = 15,       // a serial read waits this long for input
    SERIAL_PORT_MAX = 99,     // "/dev/ttyS%d" with two digits at most
    HID_DRAIN_TIMEOUT_MS = 10,  // per report while discarding stale input
    HID_DRAIN_MAX_REPORTS = 256,// a reader that never stops sending is left after this many
};

// USB identities of the readers; each library's API passes its own.
enum {
    READER_VID = 0x0471,
    HF_READER_PID = 0x114A,
    UHF_READER_PID = 0x124A,
};

// ---- resynchronisation ----
// An exchange that did not end cleanly (a time-out, a reply too long or one
// failing its checks) may leave the rest of that reply, or a late one, in
// the link's input. After this call the next request on either link first
// discards whatever input is pending, so such bytes never answer it. The
// link calls it itself for what it sees (time-outs, broken reports); the
// codec calls it for replies that fail its checks.
void LinkResyncBeforeNext();

// ---- USB HID ----
// Each returns 1 (or the value named) on success and a negative code on
// failure; none of them touches the interface selector.

// Opens the first attached device with these IDs and claims its HID
// interface: 1, -1 no device / no HID interface / claim failed, -2 the
// device cannot be opened. A failed open leaves nothing taken.
int HID_OpenPort(int VID, int PID);
// Opens the reader that answers with address ReaderID: ReaderID, -1 none
// does (or libusb cannot be started), -2 no device list.
int HID_OpenPortwithID(int VID, int PID, int ReaderID);
// 1 closed, 0 none was open.
int HID_ClosePort();
// Whether a reader is open.
bool HID_IsOpen();
// Writes one frame as consecutive reports: 1, -1 no reader open, -2 a
// transfer failed. Discards pending input first when a resync is due.
int HID_WriteData(const unsigned char *Data, int DataLen);
// Collects one reply into Data (REPLY_BUF_SIZE bytes): the payload bytes
// collected, also stored in DataLen; -1 no reader open, or a report or a
// reply that breaks the report and frame limits. DelayTimes is not used.
int HID_ReadData(unsigned char *Data, int &DataLen, int DelayTimes, int SleepTime);
// Checks a reply frame as the HID link carries it (no stuffing, the XOR of
// every byte zero) and splits it: the data length (0 or more) with the data
// in Data, -1 a length outside HID_REPLY_OVERHEAD..FRAME_MAX, -2 a bad check.
int HID_DecodeByte_Receive(int *ReaderID, unsigned char *Cmd, unsigned char *Status,
                           int LenIn, const unsigned char *In, unsigned char *Data);
// Asks the open reader for its address: 0..65535, 0 on a non-zero status,
// -1 no valid reply.
int HID_GetReaderID();

// The reader scan: visits every attached reader with these IDs, in device
// list order, and hands its address (or -1 / 0 when it did not answer
// properly) to Visit. Leaves no reader open. 1 done, -1 libusb cannot be
// started, -2 no device list.
typedef void (*ScanVisitor)(void *Context, int ReaderID);
int HID_ScanReaderEach(int VID, int PID, ScanVisitor Visit, void *Context);
typedef void (*CallbackFunction)(int ReaderID);
int HID_ScanReader_(int VID, int PID, CallbackFunction FindReader);

// ---- serial port ----
// The descriptor of the open port set to Baund 8N1 raw; the open's negative
// result (or -1 for a port number outside 0..99), -2 not switched to
// blocking, -3 line settings refused.
int OpenPort(int PortIndex, int Baund);
int uart_set(int fd, int baude, int c_flow, int bits, char parity, int stop);
// All DataLen bytes written, or -1 (also for hPort 0). Discards pending
// input first when a resync is due.
int WriteData(int hPort, const unsigned char *Data, int DataLen);
// One read of at most Len bytes (SERIAL_READ_MAX by default) after waiting
// up to SERIAL_WAIT_S for input; -1 on time-out or error.
int ReadData(int hPort, unsigned char *Data, int Len = SERIAL_READ_MAX);
int ClosePort(int hPort);

#endif
