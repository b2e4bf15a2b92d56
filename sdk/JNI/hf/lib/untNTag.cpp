// NTAG commands over the command transaction.
#include "untNTag.h"

#include <string.h>

namespace {

enum { CMD_TRANSPARENT = 0xC0 };

// Sub-functions of the transparent command.
enum : unsigned char {
    SUB_TAG_COMMAND = 0x10,
    SUB_COMPAT_WRITE = 0x15,
    SUB_READ_COUNTER = 0x16,
};

// Tag command codes.
enum : unsigned char {
    TAG_GET_VERSION = 0x60,
    TAG_READ = 0x30,
    TAG_FAST_READ = 0x3A,
    TAG_WRITE = 0xA2,
    TAG_PWD_AUTH = 0x1B,
    TAG_READ_SIG = 0x3C,
};

// The reader's own time-out values for the tag.
enum : unsigned char { TAG_TIMEOUT = 5, TAG_TIMEOUT_WRITE = 15 };

enum {
    WINDOW_100MS = 1,
    REPLY_DATA_MAX = FRAME_MAX - 7,
    COMMON_HEAD = 3,    // sub-function, time-out, tag command
    COMMON2_HEAD = 1,   // sub-function
    COUNTER_SIZE = 3,
};

enum { RESULT_OK = 1, RESULT_FAIL = -1, RESULT_REFUSED = -3 };

// Page numbers travel as one byte.
enum { PAGE_BITS = 8 };

// Sends `head` then DataLen bytes of pData, and accepts the reply only when
// its first data byte repeats head[0]. The answer is what follows the echo.
int exchange(int ReaderID, const unsigned char *head, int headLen, int DataLen,
             const unsigned char *pData, int *DataLenRet, unsigned char *pDataRet, int DelayTime)
{
    unsigned char req[REQUEST_BUF_SIZE];
    if (DataLen < 0 || DataLen > REQUEST_BUF_SIZE - headLen || (DataLen > 0 && !pData))
        return RESULT_FAIL;
    memcpy(req, head, headLen);
    if (DataLen > 0)
        memcpy(req + headLen, pData, DataLen);

    unsigned char reply[REPLY_BUF_SIZE];
    unsigned char status = 0;
    int got = Transact(ReaderID, CMD_TRANSPARENT, req, headLen + DataLen, reply, &status,
                       DelayTime);
    if (got < 0 || got > REPLY_DATA_MAX)
        return RESULT_FAIL;
    if (status != 0 || got < 1 || reply[0] != head[0])
        return RESULT_REFUSED;
    *DataLenRet = got - 1;
    memcpy(pDataRet, reply + 1, got - 1);
    return RESULT_OK;
}

// A tag command whose answer must be exactly `want` bytes long; the answer
// goes to `out` (may be null when nothing is kept).
int fixedAnswer(int ReaderID, unsigned char cmd, unsigned char timeout, int DataLen,
                const unsigned char *pData, int want, unsigned char *out)
{
    unsigned char answer[NTAG_ANSWER_MAX];
    int n = 0;
    int rc = NTag_Common_(ReaderID, cmd, timeout, DataLen, pData, &n, answer, WINDOW_100MS);
    if (rc <= 0)
        return rc;
    // A short answer would hand back stale bytes, a long one overrun the
    // caller's buffer.
    if (n != want)
        return RESULT_FAIL;
    if (out && want > 0)
        memcpy(out, answer, want);
    return RESULT_OK;
}

}  // namespace

int NTag_Common_(int ReaderID, unsigned char FC2, unsigned char TimeOut, int DataLen,
                 const unsigned char *pData, int *DataLenRet, unsigned char *pDataRet,
                 int DelayTime)
{
    const unsigned char head[COMMON_HEAD] = {SUB_TAG_COMMAND, TimeOut, FC2};
    return exchange(ReaderID, head, COMMON_HEAD, DataLen, pData, DataLenRet, pDataRet, DelayTime);
}

int NTag_Common2_(int ReaderID, unsigned char FC2, unsigned char TimeOut, int DataLen,
                  const unsigned char *pData, int *DataLenRet, unsigned char *pDataRet,
                  int DelayTime)
{
    (void)TimeOut;   // the reader-side operations take no time-out
    const unsigned char head[COMMON2_HEAD] = {FC2};
    return exchange(ReaderID, head, COMMON2_HEAD, DataLen, pData, DataLenRet, pDataRet,
                    DelayTime);
}

int NTAG_GetVersion(int ReaderID, unsigned char *pData)
{
    return fixedAnswer(ReaderID, TAG_GET_VERSION, TAG_TIMEOUT, 0, nullptr, NTAG_VERSION_SIZE,
                       pData);
}

int NTAG_Read(int ReaderID, int StartPage, int *DataLen, unsigned char *pData)
{
    if (!FitsWire(StartPage, PAGE_BITS))
        return RESULT_FAIL;
    const unsigned char page = (unsigned char)StartPage;
    int rc = fixedAnswer(ReaderID, TAG_READ, TAG_TIMEOUT, 1, &page, NTAG_READ_SIZE, pData);
    if (rc == RESULT_OK)
        *DataLen = NTAG_READ_SIZE;
    return rc;
}

int NTag_FastRead(int ReaderID, int StartPage, int EndPage, int *DataLen, unsigned char *pData)
{
    // Any two ints may come in: their distance can pass the int range.
    long long span = (long long)EndPage - StartPage;
    if (span > NTAG_FASTREAD_SPAN) {
        EndPage = StartPage + NTAG_FASTREAD_SPAN;
        span = NTAG_FASTREAD_SPAN;
    }
    // Both ends as sent, after the clamp, must be the pages meant.
    if (!FitsWire(StartPage, PAGE_BITS) || !FitsWire(EndPage, PAGE_BITS))
        return RESULT_FAIL;
    const unsigned char range[2] = {(unsigned char)StartPage, (unsigned char)EndPage};
    // The answer must be the pages asked for, no more: a range over 48 pages
    // cannot come back in one reply frame and so never succeeds.
    const int pages = span >= 0 ? (int)span + 1 : 0;
    const int want = pages * NTAG_PAGE_SIZE;
    int rc = fixedAnswer(ReaderID, TAG_FAST_READ, TAG_TIMEOUT, 2, range, want, pData);
    if (rc == RESULT_OK)
        *DataLen = want;
    return rc;
}

int NTag_Write(int ReaderID, int PageIndex, const unsigned char *pData)
{
    if (!FitsWire(PageIndex, PAGE_BITS))
        return RESULT_FAIL;
    unsigned char req[1 + NTAG_PAGE_SIZE];
    req[0] = (unsigned char)PageIndex;
    memcpy(req + 1, pData, NTAG_PAGE_SIZE);
    unsigned char answer[NTAG_ANSWER_MAX];
    int n = 0;
    int rc = NTag_Common_(ReaderID, TAG_WRITE, TAG_TIMEOUT_WRITE, sizeof req, req, &n, answer,
                          WINDOW_100MS);
    return rc <= 0 ? rc : RESULT_OK;
}

int NTag_CompatibleWrite(int ReaderID, int PageIndex, const unsigned char *pData)
{
    if (!FitsWire(PageIndex, PAGE_BITS))
        return RESULT_FAIL;
    unsigned char req[1 + NTAG_COMPAT_WRITE_SIZE];
    req[0] = (unsigned char)PageIndex;
    memcpy(req + 1, pData, NTAG_COMPAT_WRITE_SIZE);
    unsigned char answer[NTAG_ANSWER_MAX];
    int n = 0;
    int rc = NTag_Common2_(ReaderID, SUB_COMPAT_WRITE, TAG_TIMEOUT, sizeof req, req, &n, answer,
                           WINDOW_100MS);
    return rc <= 0 ? rc : RESULT_OK;
}

int NTag_ReadCounter(int ReaderID, int *Counter)
{
    unsigned char answer[NTAG_ANSWER_MAX];
    int n = 0;
    int rc = NTag_Common2_(ReaderID, SUB_READ_COUNTER, TAG_TIMEOUT, 0, nullptr, &n, answer,
                           WINDOW_100MS);
    if (rc <= 0)
        return rc;
    if (n < COUNTER_SIZE)
        return RESULT_FAIL;
    *Counter = answer[0] + answer[1] * 256 + answer[2] * 65536;
    return RESULT_OK;
}

int NTag_Password_Auth(int ReaderID, const unsigned char *PWD, unsigned char *AuthResult)
{
    unsigned char answer[NTAG_ANSWER_MAX];
    int n = 0;
    int rc = NTag_Common_(ReaderID, TAG_PWD_AUTH, TAG_TIMEOUT, NTAG_PWD_SIZE, PWD, &n, answer,
                          WINDOW_100MS);
    if (rc <= 0)
        return rc;
    if (n < NTAG_PACK_SIZE)
        return RESULT_FAIL;
    // The PACK goes back whatever it is, so a caller can tell a foreign one.
    memcpy(AuthResult, answer, NTAG_PACK_SIZE);
    return answer[0] == 0x00 && answer[1] == 0x00 ? RESULT_OK : RESULT_FAIL;
}

int NTag_ReadSignature(int ReaderID, unsigned char *Signature)
{
    const unsigned char address = 0x00;
    return fixedAnswer(ReaderID, TAG_READ_SIG, TAG_TIMEOUT, 1, &address, NTAG_SIGNATURE_SIZE,
                       Signature);
}
