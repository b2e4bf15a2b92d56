// FeliCa commands: build the FeliCa command parameters, exchange them with
// the card through reader command 0xC1, pick the card's answer apart.
#include "untFelica.h"

#include <cstring>

namespace {

// Both go out in every request: CMD_FELICA as the frame's command byte, SUB_FUNCTION as request
// byte 0, which Felica_Common_ also expects back as the first reply byte.
enum : unsigned char { CMD_FELICA = 0xC1, SUB_FUNCTION = 0x00 };

// FeliCa command codes (FC2) and the response codes the card answers with.
enum : unsigned char {
    // Each response code is its command code plus one, and runCommand receives them as a pair: it
    // compares ans[1] with the RC_ value that the caller passes next to the FC_ code it sends.
    FC_POLLING = 0x00,
    FC_REQUEST_SERVICE = 0x02,
    FC_REQUEST_RESPONSE = 0x04,
    FC_READ = 0x06,
    FC_WRITE = 0x08,
    RC_POLLING = 0x01,
    RC_REQUEST_SERVICE = 0x03,
    RC_REQUEST_RESPONSE = 0x05,
    RC_READ = 0x07,
    RC_WRITE = 0x09,
};

// These are the return values of every function in this file. runCommand passes Felica_Common_'s
// result through unchanged, so 0 and -3 come only from the exchange, and -2 comes only from
// runCommand's response-code check.
enum { RESULT_OK = 1, RESULT_NO_ECHO = 0, RESULT_FAIL = -1, RESULT_WRONG_CODE = -2,
       RESULT_REFUSED = -3 };

// TIMEOUT_UNIT is the whole TimeOut for polling, request service and request response. Read and
// write use it once per block. WINDOW_100MS is the DelayTime of every exchange, and HEADER_LEN is
// the four request bytes before the parameters.
enum : unsigned short { TIMEOUT_UNIT = 512 };
enum { WINDOW_100MS = 1, HEADER_LEN = 4 };

// Offsets in the card's answer.
enum {
    // Byte 0 is the FeliCa length byte, and the IDm takes bytes 2 to 9. After the IDm, polling has
    // the PMm at 10 to 17 and request data at 18 to 19, while read and write have Status1 and
    // Status2 at 10 and 11, then a block count and 16-byte blocks. So ANS_PMM and ANS_STATUS1 name
    // the same byte 10. For example, 2 blocks need len ≥ 13 + 32 = 45.
    ANS_CODE = 1,
    ANS_IDM = 2,
    ANS_AFTER_IDM = ANS_IDM + FELICA_IDM_LEN,   // 10
    ANS_PMM = ANS_AFTER_IDM,
    ANS_REQUEST_DATA = ANS_PMM + FELICA_PMM_LEN, // 18
    ANS_STATUS1 = 10,
    ANS_STATUS2 = 11,
    ANS_BLOCK_COUNT = 12,
    ANS_BLOCKS = 13,
    REQUEST_DATA_LEN = 2,
};

// req in Felica_Common_ holds the 4 header bytes followed by up to FELICA_PARAMS_MAX parameter
// bytes. If one constant changed without the other, the copy of the parameters would no longer
// match the buffer, so the build stops instead.
static_assert(HEADER_LEN + FELICA_PARAMS_MAX == REQUEST_BUF_SIZE, "header and parameters share 100 bytes");

// Runs one FeliCa command with DelayTime 1 and checks the response code.
// On RESULT_OK the answer is in ans and *len is at least 2.
int runCommand(int ReaderID, unsigned char fc2, unsigned short timeOut, const unsigned char *params,
               int paramLen, unsigned char expectedCode, unsigned char *ans, int *len)
{
    // n is written only when the exchange succeeds. The caller's *len is copied from it only after
    // the response code matches, so on any failure *len keeps its old value.
    int n = 0;
    int rc = Felica_Common_(ReaderID, fc2, timeOut, paramLen, params, &n, ans, WINDOW_100MS);
    if (rc != RESULT_OK)
        return rc;
    if (n <= ANS_CODE)
        return RESULT_FAIL;   // no response code at all
    // A mismatch means the answer belongs to some other command. Its bytes stay in ans, but the
    // caller is told -2 and never looks at them.
    if (ans[ANS_CODE] != expectedCode)
        return RESULT_WRONG_CODE;
    *len = n;
    return RESULT_OK;
}

// [IDm][number of services][service codes]: leads the read and the write.
int putServices(unsigned char *p, const unsigned char *IDM, unsigned char NumberofService,
                const unsigned char *ServiceCodeList)
{
    // The function writes 9 + 2*NumberofService bytes and returns that count so the caller can
    // append after it. For example, 2 services give 8 + 1 + 4 = 13. It checks nothing, so the
    // caller must first make sure this fits within p.
    memcpy(p, IDM, FELICA_IDM_LEN);
    int len = FELICA_IDM_LEN;
    p[len++] = NumberofService;
    memcpy(p + len, ServiceCodeList, 2u * NumberofService);
    return len + 2 * NumberofService;
}

// Read and write parameters up to the block list; -1 when they cannot fit.
int blockAccessParams(unsigned char *p, const unsigned char *IDM, unsigned char NumberofService,
                      const unsigned char *ServiceCodeList, unsigned char NumberofBlock,
                      unsigned char LengthofBlockList, const unsigned char *BlockList, int extra)
{
    // The 2 counts the service-count byte and the block-count byte, and extra counts the bytes the
    // caller will append afterwards (the block data in a write). Example: 1 service, 2 blocks with
    // a 4-byte list, and a write of 32 bytes gives 8+2+2+4+32 = 48, which is within
    // FELICA_PARAMS_MAX (96). With byte-sized counts the sum stays far from int overflow.
    int total = FELICA_IDM_LEN + 2 + 2 * NumberofService + LengthofBlockList + extra;
    if (total > FELICA_PARAMS_MAX || !IDM || (NumberofService > 0 && !ServiceCodeList) ||
        (LengthofBlockList > 0 && !BlockList))
        return -1;
    int len = putServices(p, IDM, NumberofService, ServiceCodeList);
    // NumberofBlock is sent as given. It is not compared with LengthofBlockList, because the list
    // is copied by its byte length alone.
    p[len++] = NumberofBlock;
    memcpy(p + len, BlockList, LengthofBlockList);
    return len + LengthofBlockList;
}

// The product is computed in int and then cut to 16 bits. For example, 4 blocks give 2048, sent as
// bytes 0x00 0x08. NumberofBlock 0 gives a TimeOut of 0.
unsigned short blockTimeOut(unsigned char NumberofBlock)
{
    return (unsigned short)(TIMEOUT_UNIT * NumberofBlock);   // kept to 16 bits
}

}  // namespace

// The function checks its arguments, builds [0x00][TimeOut low][TimeOut high][FC2][parameters],
// runs one Transact with the default SleepTime, and removes the echo byte from the reply. pDataRet
// and *DataLenRet are written only when it returns 1.
int Felica_Common_(int ReaderID, unsigned char FC2, unsigned short TimeOut, int DataLen,
                   const unsigned char *pData, int *DataLenRet, unsigned char *pDataRet,
                   int DelayTime)
{
    // The DataLen bound keeps the header plus the parameters inside req, which is REQUEST_BUF_SIZE
    // bytes.
    if (!DataLenRet || !pDataRet || DataLen < 0 || DataLen > FELICA_PARAMS_MAX ||
        (DataLen > 0 && !pData))
        return RESULT_FAIL;
    unsigned char req[REQUEST_BUF_SIZE];
    req[0] = SUB_FUNCTION;
    // TimeOut goes least significant byte first. For example, 1536 (0x0600) becomes req[1] = 0x00
    // and req[2] = 0x06.
    req[1] = (unsigned char)TimeOut;
    req[2] = (unsigned char)(TimeOut >> 8);
    req[3] = FC2;
    if (DataLen > 0)
        memcpy(req + HEADER_LEN, pData, (size_t)DataLen);

    unsigned char reply[REPLY_BUF_SIZE];
    unsigned char status = 0;
    // Transact returns the reply data length, with the address and command already removed and the
    // reader's status byte delivered separately. It returns -1 when nothing was sent, no reply
    // came, or the frame failed its checks.
    int n = Transact(ReaderID, CMD_FELICA, req, HEADER_LEN + DataLen, reply, &status, DelayTime);
    if (n < 0)
        return RESULT_FAIL;
    // The reader's status is checked before the echo, so a refused command reports -3 even when
    // its reply data is empty.
    if (status != 0)
        return RESULT_REFUSED;
    // The echo is the sub-function sent, 0x00, not FC2.
    if (n < 1 || reply[0] != SUB_FUNCTION)
        return RESULT_NO_ECHO;
    // answerLen leaves out the echo byte. The bound keeps the copy inside the caller's
    // FELICA_ANSWER_MAX-byte buffer.
    int answerLen = n - 1;
    if (answerLen > FELICA_ANSWER_MAX)
        return RESULT_FAIL;
    memcpy(pDataRet, reply + 1, (size_t)answerLen);
    *DataLenRet = answerLen;
    return RESULT_OK;
}

int Felica_Polling(int ReaderID, unsigned short SystemCode, unsigned char RequestCode,
                   unsigned char Slot, unsigned char *IDM, unsigned char *PMm,
                   unsigned char *RequestData)
{
    if (!IDM || !PMm || !RequestData)
        return RESULT_FAIL;
    // The four parameters are the system code (low byte first), the request code and the slot. For
    // example, 0x12FC goes out as FC 12.
    const unsigned char params[4] = {(unsigned char)SystemCode, (unsigned char)(SystemCode >> 8),
                                     RequestCode, Slot};
    unsigned char ans[FELICA_ANSWER_MAX];
    int len = 0;
    int rc = runCommand(ReaderID, FC_POLLING, TIMEOUT_UNIT, params, sizeof params, RC_POLLING, ans, &len);
    if (rc != RESULT_OK)
        return rc;
    // len ≥ 18 guarantees both the IDm (bytes 2 to 9) and the PMm (bytes 10 to 17) are present.
    // Anything shorter is -1, and no output is written.
    if (len < ANS_REQUEST_DATA)
        return RESULT_FAIL;
    memcpy(IDM, ans + ANS_IDM, FELICA_IDM_LEN);
    memcpy(PMm, ans + ANS_PMM, FELICA_PMM_LEN);
    // The card sends request data only when the request code asks for it.
    if (len >= ANS_REQUEST_DATA + REQUEST_DATA_LEN)
        memcpy(RequestData, ans + ANS_REQUEST_DATA, REQUEST_DATA_LEN);
    return RESULT_OK;
}

int Felica_RequestService(int ReaderID, const unsigned char *IDM, unsigned char NumbersOfCode,
                          const unsigned char *NodeList, unsigned char *NodeKeyList)
{
    // The parameters are the IDm, a count byte and 2 bytes per node. With FELICA_PARAMS_MAX at 96,
    // at most 43 codes fit (9 + 86 = 95), while 44 would need 97 bytes.
    int paramLen = FELICA_IDM_LEN + 1 + 2 * NumbersOfCode;
    if (!IDM || !NodeKeyList || (NumbersOfCode > 0 && !NodeList) || paramLen > FELICA_PARAMS_MAX)
        return RESULT_FAIL;
    unsigned char params[REQUEST_BUF_SIZE];
    // The return value is not needed, because paramLen above uses the same formula putServices
    // writes.
    putServices(params, IDM, NumbersOfCode, NodeList);
    unsigned char ans[FELICA_ANSWER_MAX];
    int len = 0;
    int rc = runCommand(ReaderID, FC_REQUEST_SERVICE, TIMEOUT_UNIT, params, paramLen,
                        RC_REQUEST_SERVICE, ans, &len);
    if (rc != RESULT_OK)
        return rc;
    // Byte 10 holds the number of nodes, and their key versions start at byte 11. For example, 3
    // nodes need len ≥ 11 + 6 = 17.
    const int first = ANS_AFTER_IDM + 1;
    if (len < first)
        return RESULT_FAIL;
    int nodes = ans[ANS_AFTER_IDM];
    // The caller's list has room for the nodes asked about, no more.
    if (nodes > NumbersOfCode || len < first + 2 * nodes)
        return RESULT_FAIL;
    memcpy(NodeKeyList, ans + first, 2u * nodes);
    return RESULT_OK;
}

int Felica_RequestResponse(int ReaderID, const unsigned char *IDM, unsigned char *Mode)
{
    if (!IDM || !Mode)
        return RESULT_FAIL;
    unsigned char ans[FELICA_ANSWER_MAX];
    int len = 0;
    // The only parameter is the IDm, and the card's mode comes back in the byte right after it.
    int rc = runCommand(ReaderID, FC_REQUEST_RESPONSE, TIMEOUT_UNIT, IDM, FELICA_IDM_LEN,
                        RC_REQUEST_RESPONSE, ans, &len);
    if (rc != RESULT_OK)
        return rc;
    if (len <= ANS_AFTER_IDM)
        return RESULT_FAIL;
    *Mode = ans[ANS_AFTER_IDM];
    return RESULT_OK;
}

int Felica_ReadWithoutEncryption(int ReaderID, const unsigned char *IDM,
                                 unsigned char NumberofService, const unsigned char *ServiceCodeList,
                                 unsigned char NumberofBlock, unsigned char LengthofBlockList,
                                 const unsigned char *BlockList, unsigned char *Status1,
                                 unsigned char *Status2, unsigned char *pBlockData)
{
    if (!Status1 || !Status2 || !pBlockData)
        return RESULT_FAIL;
    unsigned char params[REQUEST_BUF_SIZE];
    // extra is 0 because a read sends nothing after the block list.
    int paramLen = blockAccessParams(params, IDM, NumberofService, ServiceCodeList, NumberofBlock,
                                     LengthofBlockList, BlockList, 0);
    if (paramLen < 0)
        return RESULT_FAIL;
    unsigned char ans[FELICA_ANSWER_MAX];
    int len = 0;
    int rc = runCommand(ReaderID, FC_READ, blockTimeOut(NumberofBlock), params, paramLen, RC_READ,
                        ans, &len);
    if (rc != RESULT_OK)
        return rc;
    // Both status bytes are needed before anything is reported. The caller gets them with result 1
    // even when they are non-zero.
    if (len <= ANS_STATUS2)
        return RESULT_FAIL;
    // Block data is present only when both statuses are 0. Otherwise pBlockData is left as it was,
    // and only the statuses are returned.
    if (ans[ANS_STATUS1] == 0 && ans[ANS_STATUS2] == 0) {
        if (len <= ANS_BLOCK_COUNT)
            return RESULT_FAIL;
        int blocks = ans[ANS_BLOCK_COUNT];
        // The caller's buffer has room for the blocks asked for, no more.
        if (blocks > NumberofBlock || len < ANS_BLOCKS + FELICA_BLOCK_SIZE * blocks)
            return RESULT_FAIL;
        memcpy(pBlockData, ans + ANS_BLOCKS, (size_t)(FELICA_BLOCK_SIZE * blocks));
    }
    *Status1 = ans[ANS_STATUS1];
    *Status2 = ans[ANS_STATUS2];
    return RESULT_OK;
}

int Felica_WriteWithoutEncryption(int ReaderID, const unsigned char *IDM,
                                  unsigned char NumberofService, const unsigned char *ServiceCodeList,
                                  unsigned char NumberofBlock, unsigned char LengthofBlockList,
                                  const unsigned char *BlockList, const unsigned char *pBlockData,
                                  unsigned char *Status1, unsigned char *Status2)
{
    // dataLen is passed to blockAccessParams as extra, so the block data counts toward the 96
    // parameter bytes. For example, 1 service, 4 blocks and an 8-byte list give 8+2+2+8+64 = 84,
    // which fits. 5 blocks with a 10-byte list give 102, which returns -1.
    int dataLen = FELICA_BLOCK_SIZE * NumberofBlock;
    if (!Status1 || !Status2 || !pBlockData || NumberofBlock == 0)
        return RESULT_FAIL;
    unsigned char params[REQUEST_BUF_SIZE];
    int paramLen = blockAccessParams(params, IDM, NumberofService, ServiceCodeList, NumberofBlock,
                                     LengthofBlockList, BlockList, dataLen);
    if (paramLen < 0)
        return RESULT_FAIL;
    // The block data goes right after the block list, at the offset blockAccessParams returned.
    memcpy(params + paramLen, pBlockData, (size_t)dataLen);
    paramLen += dataLen;
    unsigned char ans[FELICA_ANSWER_MAX];
    int len = 0;
    int rc = runCommand(ReaderID, FC_WRITE, blockTimeOut(NumberofBlock), params, paramLen, RC_WRITE,
                        ans, &len);
    if (rc != RESULT_OK)
        return rc;
    // A write answer carries only the two statuses after the IDm, so nothing else is read from it.
    if (len <= ANS_STATUS2)
        return RESULT_FAIL;
    *Status1 = ans[ANS_STATUS1];
    *Status2 = ans[ANS_STATUS2];
    return RESULT_OK;
}
