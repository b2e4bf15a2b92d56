// Dovr display reader commands over the command transaction.
#include "untDovr.h"

#include <string.h>

namespace {

// Results pass from exchange through the public functions unchanged, so callers see 1, 0, -1, -2
// or -3.
enum { RESULT_OK = 1, RESULT_NO_ECHO = 0, RESULT_FAIL = -1, RESULT_TOO_BIG = -2, RESULT_REFUSED = -3 };

// Sub-functions of reader command 0xC3 on this reader.
enum {
    SUB_WRITE_FLASH = 0x00,
    SUB_READ_FLASH = 0x01,
    SUB_CONFIG_WRITE_FLASH = 0x03,
    SUB_CONFIG_READ_FLASH = 0x04,
    SUB_CLOCK = 0x10,
    SUB_TIME_DISPLAY = 0x20,
    SUB_DATE_DISPLAY = 0x21,
    SUB_FONT = 0x22,
    SUB_FORM_POWER_ON = 0x23,
    SUB_FORM_RUN = 0x24,
    SUB_TEXT_POWER_ON = 0x25,
    SUB_TEXT_RUN = 0x26,
    SUB_IMAGE_POWER_ON = 0x27,
    SUB_IMAGE_RUN = 0x28,
    SUB_SHOW_TEXT = 0x29,
    SUB_SHOW_IMAGE_FROM_FLASH = 0x2A,
    SUB_SHOW_IMAGE = 0x2B,
    SUB_SHOW_EN_TEXT = 0x2C,
    SUB_BACK_LIGHT = 0x2D,   // clearing lines shares it, with one data byte
};

// Reply windows, in units of 100 ms.
enum { WINDOW_FLASH = 50, WINDOW_CONFIG = 5 };

// READ_REQUEST_BUF caps a read's parameters at REQUEST_BUF_SIZE - 1 bytes in exchange, while
// writes are capped only by HID_DATA_MAX - 1.
enum {
    READ_REQUEST_BUF = REQUEST_BUF_SIZE,  // the reading exchange's request
    CONFIG_AREA = 8,                      // what a configuration read takes
    TEXT_AREA = 100,                      // what a text read takes
    ADDR_SIZE = 4,
    FORM_SIZE = 6,
    SHOW_HEADER = 3,                      // config, line, column
    IMAGE_HEADER = 5,                     // config, line, column, width, height
    // Heights sent to the reader are divided by 8 and heights read back are multiplied by 8, so 32
    // pixels travel as 4.
    ROW = 8,                              // pixels per height unit on the wire
};

// One transaction with command 0xC3: [CMD][data]. On 1, *n is the length
// of the operation reply, which starts at reply + 1.
int exchange(int ReaderID, unsigned char CMD, int len, const unsigned char *data, int bufSize,
             int DelayTime100ms, unsigned char *reply, int *n)
{
    // One request byte is the sub-command, hence the minus one on both limits; a negative len also
    // fails here, before anything is sent.
    if (len < 0 || len > bufSize - 1 || len > HID_DATA_MAX - 1)
        return RESULT_FAIL;
    unsigned char req[HID_DATA_MAX];
    req[0] = CMD;
    if (len > 0)
        memcpy(req + 1, data, len);
    unsigned char status = 0;
    int got = Transact(ReaderID, DOVR_CMD, req, len + 1, reply, &status, DelayTime100ms);
    // A negative count is a transport failure, and a reply longer than FRAME_MAX - 7 bytes is
    // treated the same way.
    if (got < 0 || got > FRAME_MAX - 7)
        return RESULT_FAIL;
    // A nonzero status is the reader refusing the command itself, reported as -3 before the echo
    // is looked at.
    if (status != 0)
        return RESULT_REFUSED;
    // The first reply byte must echo the sub-command; 0 is returned when nothing came back or it
    // differs.
    if (got == 0 || reply[0] != CMD)
        return RESULT_NO_ECHO;
    *n = got - 1;
    return RESULT_OK;
}

// Least significant byte first: 0x00012345 becomes 45 23 01 00.
void putLE32(unsigned char *p, unsigned int v)
{
    for (int i = 0; i < ADDR_SIZE; i++)
        p[i] = (unsigned char)(v >> (8 * i));
}

int writeFlash(int ReaderID, unsigned char sub, unsigned int BeginAddr, int len,
               const unsigned char *Data)
{
    // A null Data, or a count that WriteCountFits rejects against DOVR_FLASH_WRITE_MAX, fails with
    // -1 before the request is built.
    if (!Data || !WriteCountFits(len, DOVR_FLASH_WRITE_MAX))
        return RESULT_FAIL;
    // The request is the 4-byte address followed by the data, sent under the 5-second flash
    // window.
    unsigned char req[ADDR_SIZE + DOVR_FLASH_WRITE_MAX];
    putLE32(req, BeginAddr);
    memcpy(req + ADDR_SIZE, Data, len);
    return RdDovr_Write(ReaderID, sub, ADDR_SIZE + len, req, WINDOW_FLASH);
}

int readFlash(int ReaderID, unsigned char sub, unsigned int BeginAddr, int BytesCount, int *len,
              unsigned char *Data)
{
    // Six request bytes: the address, then the count low byte first; 300 goes as 0x2C 0x01, and
    // only the count's low 16 bits reach the reader.
    unsigned char req[ADDR_SIZE + 2];
    putLE32(req, BeginAddr);
    req[4] = (unsigned char)BytesCount;
    req[5] = (unsigned char)(BytesCount >> 8);
    unsigned char reply[DOVR_REPLY_MAX];
    int n = 0;
    int rc = RdDovr_Read(ReaderID, sub, sizeof req, req, &n, reply, WINDOW_FLASH);
    if (rc != RESULT_OK)
        return rc;
    // More than was asked for would overrun the caller's area.
    if (n > (BytesCount > 0 ? BytesCount : 0))
        return RESULT_FAIL;
    // Past the check, n lies between 0 and BytesCount; with a zero or negative BytesCount only an
    // empty reply gets here, giving *len = 0.
    memcpy(Data, reply, n);
    *len = n;
    return RESULT_OK;
}

// A configuration read: the operation reply must hold `need` bytes and fit
// the 8-byte area.
int readConfig(int ReaderID, unsigned char sub, int need, unsigned char *area)
{
    int n = 0;
    unsigned char reply[DOVR_REPLY_MAX];
    // Configuration reads send no parameters and wait under the half-second window.
    int rc = RdDovr_Read(ReaderID, sub, 0, nullptr, &n, reply, WINDOW_CONFIG);
    if (rc != RESULT_OK)
        return rc;
    // need is the fewest bytes the caller's decoding reads; the upper bound of 8 keeps the copy
    // inside area.
    if (n < need || n > CONFIG_AREA)
        return RESULT_FAIL;
    memcpy(area, reply, n);
    return RESULT_OK;
}

int sendBytes(int ReaderID, unsigned char sub, int len, const unsigned char *data)
{
    return RdDovr_Write(ReaderID, sub, len, data, WINDOW_CONFIG);
}

int setPosition(int ReaderID, unsigned char sub, unsigned char Enable, unsigned char Line,
                unsigned char Column)
{
    // Enable, line and column go as three bytes in that order, matching getPosition's reading of
    // area[0] to area[2].
    const unsigned char req[3] = {Enable, Line, Column};
    return sendBytes(ReaderID, sub, sizeof req, req);
}

int getPosition(int ReaderID, unsigned char sub, unsigned char *Enable, unsigned char *Line,
                unsigned char *Column)
{
    unsigned char area[CONFIG_AREA];
    int rc = readConfig(ReaderID, sub, 3, area);
    if (rc != RESULT_OK)
        return rc;
    *Enable = area[0];
    *Line = area[1];
    *Column = area[2];
    return RESULT_OK;
}

int setForm(int ReaderID, unsigned char sub, unsigned char config, unsigned char timespan,
            unsigned char width, unsigned char height, unsigned char line, unsigned char column)
{
    // Only the height is scaled: 32 is sent as 4, and 36 also as 4, since the division drops the
    // remainder.
    const unsigned char req[FORM_SIZE] = {config, timespan, width, (unsigned char)(height / ROW),
                                          line, column};
    return sendBytes(ReaderID, sub, sizeof req, req);
}

int getForm(int ReaderID, unsigned char sub, unsigned char *config, unsigned char *timespan,
            unsigned char *width, unsigned char *height, unsigned char *line,
            unsigned char *column)
{
    // All six bytes must be present; the height byte is multiplied by 8 and cut to a byte, so 4
    // comes back as 32.
    unsigned char area[CONFIG_AREA];
    int rc = readConfig(ReaderID, sub, FORM_SIZE, area);
    if (rc != RESULT_OK)
        return rc;
    *config = area[0];
    *timespan = area[1];
    *width = area[2];
    *height = (unsigned char)(area[3] * ROW);
    *line = area[4];
    *column = area[5];
    return RESULT_OK;
}

int setText(int ReaderID, unsigned char sub, unsigned char len, const unsigned char *Data)
{
    // The text always goes as DOVR_TEXT_SIZE bytes: len is clamped to that size and the rest is
    // filled with spaces, so a len of 0 sends only spaces.
    unsigned char req[DOVR_TEXT_SIZE];
    int n = len < DOVR_TEXT_SIZE ? len : (int)DOVR_TEXT_SIZE;
    memset(req, ' ', sizeof req);
    if (n > 0)
        memcpy(req, Data, n);
    return sendBytes(ReaderID, sub, sizeof req, req);
}

int getText(int ReaderID, unsigned char sub, unsigned char *len, unsigned char *Data)
{
    unsigned char reply[DOVR_REPLY_MAX];
    int n = 0;
    int rc = RdDovr_Read(ReaderID, sub, 0, nullptr, &n, reply, WINDOW_CONFIG);
    if (rc != RESULT_OK)
        return rc;
    // A reply larger than the 100-byte area fails; a shorter one is laid into a zeroed area so
    // that its end reads as a zero byte.
    if (n > TEXT_AREA)
        return RESULT_FAIL;
    unsigned char area[TEXT_AREA];
    memset(area, 0, sizeof area);
    memcpy(area, reply, n);
    // The text ends at the first zero byte or after DOVR_TEXT_SIZE bytes, whichever comes first;
    // that count becomes *len and is all that reaches Data.
    int t = 0;
    while (t < DOVR_TEXT_SIZE && area[t] != 0)
        t++;
    memcpy(Data, area, t);
    *len = (unsigned char)t;
    return RESULT_OK;
}

bool imageTooBig(unsigned char width, unsigned char height)
{
    // Width and height are compared in pixels before any byte count is worked out; an oversized
    // image returns -2.
    return width > DOVR_IMAGE_WIDTH_MAX || height > DOVR_IMAGE_HEIGHT_MAX;
}

int imageBytes(unsigned char width, unsigned char height)
{
    // Integer arithmetic: width 16 and height 16 give 32 bytes, while width 3 and height 2 give 0.
    return width * height / ROW;
}

int setImage(int ReaderID, unsigned char sub, unsigned char width, unsigned char height,
             const unsigned char *Data)
{
    if (imageTooBig(width, height))
        return RESULT_TOO_BIG;
    int size = imageBytes(width, height);
    // A size beyond DOVR_IMAGE_SET_MAX returns -1; otherwise Data goes out as it is, with no
    // header, under the flash window.
    if (size > DOVR_IMAGE_SET_MAX)
        return RESULT_FAIL;
    return RdDovr_Write(ReaderID, sub, size, Data, WINDOW_FLASH);
}

int showText(int ReaderID, unsigned char sub, unsigned char Config, unsigned char line,
             unsigned char column, unsigned char len, const unsigned char *Data)
{
    // A text of nothing would answer success with nothing shown.
    if (!Data || len == 0)
        return RESULT_FAIL;
    // Bytes after the header start out zeroed; len is clamped to DOVR_SHOW_TEXT_MAX, and only the
    // header plus the clamped text is sent.
    unsigned char req[SHOW_HEADER + DOVR_SHOW_TEXT_MAX] = {Config, line, column};
    int n = len < DOVR_SHOW_TEXT_MAX ? len : (int)DOVR_SHOW_TEXT_MAX;
    memcpy(req + SHOW_HEADER, Data, n);
    return sendBytes(ReaderID, sub, SHOW_HEADER + n, req);
}

}  // namespace

int RdDovr_Read(int ReaderID, unsigned char CMD, int paramlen, const unsigned char *param,
                int *len, unsigned char *data, int DelayTime100ms)
{
    unsigned char reply[REPLY_BUF_SIZE];
    int n = 0;
    // The n bytes after the echo are copied to data, which must hold them; callers in this file
    // pass DOVR_REPLY_MAX-byte areas.
    int rc = exchange(ReaderID, CMD, paramlen, param, READ_REQUEST_BUF, DelayTime100ms, reply, &n);
    if (rc != RESULT_OK)
        return rc;
    memcpy(data, reply + 1, n);
    *len = n;
    return RESULT_OK;
}

int RdDovr_Write(int ReaderID, unsigned char CMD, int len, const unsigned char *data,
                 int DelayTime100ms)
{
    unsigned char reply[REPLY_BUF_SIZE];
    int n = 0;
    // The reply is received only so that exchange can check the echo; its data is dropped.
    return exchange(ReaderID, CMD, len, data, HID_DATA_MAX, DelayTime100ms, reply, &n);
}

int RdDovr_WriteFlash(int ReaderID, unsigned int BeginAddr, int len, const unsigned char *Data)
{
    return writeFlash(ReaderID, SUB_WRITE_FLASH, BeginAddr, len, Data);
}

int RdDovr_ReadFlash(int ReaderID, unsigned int BeginAddr, int BytesCount, int *len,
                     unsigned char *Data)
{
    return readFlash(ReaderID, SUB_READ_FLASH, BeginAddr, BytesCount, len, Data);
}

int RdDovr_Config_WriteFlashEx(int ReaderID, unsigned int BeginAddr, int len,
                               const unsigned char *Data)
{
    return writeFlash(ReaderID, SUB_CONFIG_WRITE_FLASH, BeginAddr, len, Data);
}

int RdDovr_Config_ReadFlashEx(int ReaderID, unsigned int BeginAddr, int BytesCount, int *len,
                              unsigned char *Data)
{
    return readFlash(ReaderID, SUB_CONFIG_READ_FLASH, BeginAddr, BytesCount, len, Data);
}

int RdDovr_Config_Clock_Set(int ReaderID, const unsigned char *Data)
{
    // Data must hold DOVR_CLOCK_SIZE bytes; all of them are sent.
    return sendBytes(ReaderID, SUB_CLOCK, DOVR_CLOCK_SIZE, Data);
}

int RdDovr_Config_Clock_Get(int ReaderID, unsigned char *Data)
{
    unsigned char reply[DOVR_REPLY_MAX];
    int n = 0;
    int rc = RdDovr_Read(ReaderID, SUB_CLOCK, 0, nullptr, &n, reply, WINDOW_CONFIG);
    if (rc != RESULT_OK)
        return rc;
    // The caller's area holds one clock; its length is not handed out.
    if (n != DOVR_CLOCK_SIZE)
        return RESULT_FAIL;
    memcpy(Data, reply, DOVR_CLOCK_SIZE);
    return RESULT_OK;
}

int RdDovr_Config_TimeDisplay_Set(int ReaderID, unsigned char Enable, unsigned char Line,
                                  unsigned char Column)
{
    return setPosition(ReaderID, SUB_TIME_DISPLAY, Enable, Line, Column);
}

int RdDovr_Config_TimeDisplay_Get(int ReaderID, unsigned char *Enable, unsigned char *Line,
                                  unsigned char *Column)
{
    return getPosition(ReaderID, SUB_TIME_DISPLAY, Enable, Line, Column);
}

int RdDovr_Config_DateDisplay_Set(int ReaderID, unsigned char Enable, unsigned char Line,
                                  unsigned char Column)
{
    return setPosition(ReaderID, SUB_DATE_DISPLAY, Enable, Line, Column);
}

int RdDovr_Config_DateDisplay_Get(int ReaderID, unsigned char *Enable, unsigned char *Line,
                                  unsigned char *Column)
{
    return getPosition(ReaderID, SUB_DATE_DISPLAY, Enable, Line, Column);
}

int RdDovr_Config_Font_Set(int ReaderID, unsigned char Font)
{
    // The font is one byte; reading it back needs at least one reply byte.
    return sendBytes(ReaderID, SUB_FONT, 1, &Font);
}

int RdDovr_Config_Font_Get(int ReaderID, unsigned char *Font)
{
    unsigned char area[CONFIG_AREA];
    int rc = readConfig(ReaderID, SUB_FONT, 1, area);
    if (rc == RESULT_OK)
        *Font = area[0];
    return rc;
}

int RdDovr_Config_FormPowerOn_Set(int ReaderID, unsigned char config, unsigned char timespan,
                                  unsigned char width, unsigned char height, unsigned char line,
                                  unsigned char column)
{
    return setForm(ReaderID, SUB_FORM_POWER_ON, config, timespan, width, height, line, column);
}

int RdDovr_Config_FormPowerOn_Get(int ReaderID, unsigned char *config, unsigned char *timespan,
                                  unsigned char *width, unsigned char *height,
                                  unsigned char *line, unsigned char *column)
{
    return getForm(ReaderID, SUB_FORM_POWER_ON, config, timespan, width, height, line, column);
}

int RdDovr_Config_FormRun_Set(int ReaderID, unsigned char config, unsigned char timespan,
                              unsigned char width, unsigned char height, unsigned char line,
                              unsigned char column)
{
    return setForm(ReaderID, SUB_FORM_RUN, config, timespan, width, height, line, column);
}

int RdDovr_Config_FormRun_Get(int ReaderID, unsigned char *config, unsigned char *timespan,
                              unsigned char *width, unsigned char *height, unsigned char *line,
                              unsigned char *column)
{
    return getForm(ReaderID, SUB_FORM_RUN, config, timespan, width, height, line, column);
}

int RdDovr_Config_TextPowerOn_Set(int ReaderID, unsigned char len, const unsigned char *Data)
{
    return setText(ReaderID, SUB_TEXT_POWER_ON, len, Data);
}

int RdDovr_Config_TextPowerOn_Get(int ReaderID, unsigned char *len, unsigned char *Data)
{
    return getText(ReaderID, SUB_TEXT_POWER_ON, len, Data);
}

int RdDovr_Config_TextRun_Set(int ReaderID, unsigned char len, const unsigned char *Data)
{
    return setText(ReaderID, SUB_TEXT_RUN, len, Data);
}

int RdDovr_Config_TextRun_Get(int ReaderID, unsigned char *len, unsigned char *Data)
{
    return getText(ReaderID, SUB_TEXT_RUN, len, Data);
}

int RdDovr_Config_ImagePowerOn_Set(int ReaderID, unsigned char width, unsigned char height,
                                   const unsigned char *Data)
{
    return setImage(ReaderID, SUB_IMAGE_POWER_ON, width, height, Data);
}

int RdDovr_Config_ImageRun_Set(int ReaderID, unsigned char width, unsigned char height,
                               const unsigned char *Data)
{
    return setImage(ReaderID, SUB_IMAGE_RUN, width, height, Data);
}

int RdDovr_ShowText(int ReaderID, unsigned char Config, unsigned char line, unsigned char column,
                    unsigned char len, const unsigned char *Data)
{
    return showText(ReaderID, SUB_SHOW_TEXT, Config, line, column, len, Data);
}

int RdDovr_ShowImageFromFlash(int ReaderID, unsigned char config, unsigned char line,
                              unsigned char column, unsigned char width, unsigned char height,
                              unsigned int FlashAddr)
{
    // The height goes in pixels here: the reader reads the image from its
    // own flash.
    unsigned char req[IMAGE_HEADER + ADDR_SIZE] = {config, line, column, width, height};
    // The request is the five header bytes followed by the flash address, low byte first.
    putLE32(req + IMAGE_HEADER, FlashAddr);
    return sendBytes(ReaderID, SUB_SHOW_IMAGE_FROM_FLASH, sizeof req, req);
}

int RdDovr_ShowImage(int ReaderID, unsigned char config, unsigned char line, unsigned char column,
                     unsigned char width, unsigned char height, const unsigned char *Data)
{
    // The same checks as setImage, but against DOVR_SHOW_IMAGE_MAX, which keeps the copy below
    // within req.
    if (imageTooBig(width, height))
        return RESULT_TOO_BIG;
    int size = imageBytes(width, height);
    if (size > DOVR_SHOW_IMAGE_MAX)
        return RESULT_FAIL;
    // Unlike RdDovr_ShowImageFromFlash, the height is sent in 8-pixel units: 32 becomes 4.
    unsigned char req[IMAGE_HEADER + DOVR_SHOW_IMAGE_MAX] = {config, line, column, width,
                                                             (unsigned char)(height / ROW)};
    // A size that imageBytes rounded down to 0 sends only the header.
    if (size > 0)
        memcpy(req + IMAGE_HEADER, Data, size);
    return sendBytes(ReaderID, SUB_SHOW_IMAGE, IMAGE_HEADER + size, req);
}

int RdDovr_ShowEnText(int ReaderID, unsigned char Config, unsigned char line,
                      unsigned char column, unsigned char len, const unsigned char *Data)
{
    return showText(ReaderID, SUB_SHOW_EN_TEXT, Config, line, column, len, Data);
}

int RdDovr_ControlLCDBackLight(int ReaderID, unsigned char Config, unsigned char timespan)
{
    // The backlight sends two bytes under sub-function 0x2D, and RdDovr_ClearLCDByLine sends one
    // byte under the same sub-function; the two requests differ only in data length.
    const unsigned char req[2] = {Config, timespan};
    return sendBytes(ReaderID, SUB_BACK_LIGHT, sizeof req, req);
}

int RdDovr_ClearLCDByLine(int ReaderID, unsigned char lines)
{
    return sendBytes(ReaderID, SUB_BACK_LIGHT, 1, &lines);
}
