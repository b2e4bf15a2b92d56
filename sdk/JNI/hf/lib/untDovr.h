// Display commands of the Dovr reader (128 x 64 LCD, own flash): reader
// command 0xC3 with the operation's sub-function as its first data byte.
//
// Results: 1 the reader answered with status 0 and echoed the sub-function;
// 0 status 0 without the echo (no data, or another first byte); -1 nothing
// sent (a request that does not fit one frame), no reply, a bad reply, or a
// reply that does not fit the area it is read into; -2 an image wider than
// 128 or higher than 64 pixels (nothing sent); -3 a non-zero reader status.
// Outputs are written only with 1.
//
// Multi-byte values go least significant byte first. Form and shown-image
// heights are in pixels at this interface and travel as rows of 8.
#ifndef UNTDOVR_H
#define UNTDOVR_H

#include "untFunction.h"

enum {
    DOVR_CMD = 0xC3,
    DOVR_CLOCK_SIZE = 8,
    DOVR_TEXT_SIZE = 64,        // power-on and running texts on the wire
    DOVR_SHOW_TEXT_MAX = 16,
    DOVR_IMAGE_WIDTH_MAX = 128,
    DOVR_IMAGE_HEIGHT_MAX = 64,
    // The most operation-reply bytes one reply frame carries (after the echo).
    DOVR_REPLY_MAX = FRAME_MAX - 8,
    // The most bytes each request fits in one frame.
    DOVR_FLASH_WRITE_MAX = HID_DATA_MAX - 5,
    DOVR_IMAGE_SET_MAX = HID_DATA_MAX - 1,
    DOVR_SHOW_IMAGE_MAX = HID_DATA_MAX - 6,
};

// The two exchanges. `data` of RdDovr_Read must hold DOVR_REPLY_MAX bytes.
int RdDovr_Read(int ReaderID, unsigned char CMD, int paramlen, const unsigned char *param,
                int *len, unsigned char *data, int DelayTime100ms);
int RdDovr_Write(int ReaderID, unsigned char CMD, int len, const unsigned char *data,
                 int DelayTime100ms);

// Flash: at most DOVR_FLASH_WRITE_MAX bytes per write. A read hands back
// at most BytesCount bytes (Data must hold that many); a reader that sends
// more fails the read with -1.
int RdDovr_WriteFlash(int ReaderID, unsigned int BeginAddr, int len, const unsigned char *Data);
int RdDovr_ReadFlash(int ReaderID, unsigned int BeginAddr, int BytesCount, int *len,
                     unsigned char *Data);
int RdDovr_Config_WriteFlashEx(int ReaderID, unsigned int BeginAddr, int len,
                               const unsigned char *Data);
int RdDovr_Config_ReadFlashEx(int ReaderID, unsigned int BeginAddr, int BytesCount, int *len,
                              unsigned char *Data);

// Clock: 8 bytes in the reader's layout; a read that does not bring exactly
// 8 fails with -1.
int RdDovr_Config_Clock_Set(int ReaderID, const unsigned char *Data);
int RdDovr_Config_Clock_Get(int ReaderID, unsigned char *Data);

// Configuration reads fail with -1 when the reply is shorter than the
// fields they take or longer than 8 bytes.
int RdDovr_Config_TimeDisplay_Set(int ReaderID, unsigned char Enable, unsigned char Line,
                                  unsigned char Column);
int RdDovr_Config_TimeDisplay_Get(int ReaderID, unsigned char *Enable, unsigned char *Line,
                                  unsigned char *Column);
int RdDovr_Config_DateDisplay_Set(int ReaderID, unsigned char Enable, unsigned char Line,
                                  unsigned char Column);
int RdDovr_Config_DateDisplay_Get(int ReaderID, unsigned char *Enable, unsigned char *Line,
                                  unsigned char *Column);
int RdDovr_Config_Font_Set(int ReaderID, unsigned char Font);
int RdDovr_Config_Font_Get(int ReaderID, unsigned char *Font);
int RdDovr_Config_FormPowerOn_Set(int ReaderID, unsigned char config, unsigned char timespan,
                                  unsigned char width, unsigned char height, unsigned char line,
                                  unsigned char column);
int RdDovr_Config_FormPowerOn_Get(int ReaderID, unsigned char *config, unsigned char *timespan,
                                  unsigned char *width, unsigned char *height,
                                  unsigned char *line, unsigned char *column);
int RdDovr_Config_FormRun_Set(int ReaderID, unsigned char config, unsigned char timespan,
                              unsigned char width, unsigned char height, unsigned char line,
                              unsigned char column);
int RdDovr_Config_FormRun_Get(int ReaderID, unsigned char *config, unsigned char *timespan,
                              unsigned char *width, unsigned char *height, unsigned char *line,
                              unsigned char *column);

// Texts: always 64 bytes on the wire (cut or padded with spaces). A read
// gives the bytes before the first zero, at most 64 (Data must hold 64),
// and fails with -1 on a reply of more than 100 bytes.
int RdDovr_Config_TextPowerOn_Set(int ReaderID, unsigned char len, const unsigned char *Data);
int RdDovr_Config_TextPowerOn_Get(int ReaderID, unsigned char *len, unsigned char *Data);
int RdDovr_Config_TextRun_Set(int ReaderID, unsigned char len, const unsigned char *Data);
int RdDovr_Config_TextRun_Get(int ReaderID, unsigned char *len, unsigned char *Data);

// Images: width x height / 8 bytes. One that does not fit a frame (more
// than DOVR_IMAGE_SET_MAX / DOVR_SHOW_IMAGE_MAX bytes) fails with -1.
int RdDovr_Config_ImagePowerOn_Set(int ReaderID, unsigned char width, unsigned char height,
                                   const unsigned char *Data);
int RdDovr_Config_ImageRun_Set(int ReaderID, unsigned char width, unsigned char height,
                               const unsigned char *Data);

// Shown text: at most 16 bytes, a longer one is cut.
int RdDovr_ShowText(int ReaderID, unsigned char Config, unsigned char line, unsigned char column,
                    unsigned char len, const unsigned char *Data);
int RdDovr_ShowImageFromFlash(int ReaderID, unsigned char config, unsigned char line,
                              unsigned char column, unsigned char width, unsigned char height,
                              unsigned int FlashAddr);
int RdDovr_ShowImage(int ReaderID, unsigned char config, unsigned char line, unsigned char column,
                     unsigned char width, unsigned char height, const unsigned char *Data);
int RdDovr_ShowEnText(int ReaderID, unsigned char Config, unsigned char line,
                      unsigned char column, unsigned char len, const unsigned char *Data);
int RdDovr_ControlLCDBackLight(int ReaderID, unsigned char Config, unsigned char timespan);
int RdDovr_ClearLCDByLine(int ReaderID, unsigned char lines);

#endif
