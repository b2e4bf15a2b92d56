// China resident ID card number over the Type B activation and reader
// command 0xC2.
#include "untChinaIDV2.h"

#include <string.h>

#include "untFunction.h"
#include "untISO14443B.h"
#include "untReader.h"

namespace {

// With CHINAID_CARDNO_SIZE at 8 these give REPLY_SW1 = 9, REPLY_SW2 = 10 and REPLY_MIN = 11, so an
// 11-byte reply is the shortest one that carries both status bytes.
enum {
    CMD_CHINAID = 0xC2,
    SUBFUNCTION_CARDNO = 0x00,
    WINDOW_100MS = 1,
    // Reply data: [echo][card number, 8][SW1][SW2]
    REPLY_SW1 = 1 + CHINAID_CARDNO_SIZE,
    REPLY_SW2 = REPLY_SW1 + 1,
    REPLY_MIN = REPLY_SW2 + 1,
};

enum {
    RESULT_OK = 1,
    RESULT_NO_ECHO = 0,
    RESULT_FAIL = -1,
    RESULT_REFUSED = -3,
    RESULT_NO_CARD = -4,
    RESULT_NO_MODE = -5,
};

const unsigned char SEARCH_MODE_B = 'B';
const unsigned char REQUEST_MODE = 1;
const unsigned char ID_CARD_ATTRIB[TYPEB_ATTRIB_SIZE] = {0x00, 0x08, 0x01, 0x08};
const unsigned char SW_OK[2] = {0x90, 0x00};

}  // namespace

int ChinaIDV2_COS(int ReaderID, unsigned char FC2, unsigned char *LengthOfCardNo,
                  unsigned char *CardNo)
{
    unsigned char reply[REPLY_BUF_SIZE];
    unsigned char status = 0;
    // The sub-function is the only request data; a negative count means the transaction failed,
    // and a nonzero status is the reader refusing 0xC2.
    int n = Transact(ReaderID, CMD_CHINAID, &FC2, 1, reply, &status, WINDOW_100MS);
    if (n < 0)
        return RESULT_FAIL;
    if (status != 0)
        return RESULT_REFUSED;
    // Testing n first keeps reply[0] from being read when no data came back.
    if (n == 0 || reply[0] != FC2)
        return RESULT_NO_ECHO;
    if (n < REPLY_MIN || reply[REPLY_SW1] != SW_OK[0] || reply[REPLY_SW2] != SW_OK[1])
        return RESULT_FAIL;
    *LengthOfCardNo = CHINAID_CARDNO_SIZE;
    // The card number sits between the echo and the status word, at reply[1] through reply[8].
    memcpy(CardNo, reply + 1, CHINAID_CARDNO_SIZE);
    return RESULT_OK;
}

int ChinaIDV2_RequestCardNo(int ReaderID, unsigned char *LengthOfCardNo, unsigned char *CardNo)
{
    // Each step must pass before the next: a failed mode switch returns -5 and a failed request
    // -4, and neither sends 0xC2.
    if (SearchCardMode_(ReaderID, SEARCH_MODE_B) < 0)
        return RESULT_NO_MODE;
    // The activation's answer is not used; the buffer takes any reply's data.
    unsigned char answer[ISO14443B_REPLY_DATA_MAX];
    int answerLen = 0;
    if (TypeB_Request(ReaderID, REQUEST_MODE, ID_CARD_ATTRIB, &answerLen, answer) < 0)
        return RESULT_NO_CARD;
    return ChinaIDV2_COS(ReaderID, SUBFUNCTION_CARDNO, LengthOfCardNo, CardNo);
}
