// FeliCa commands through the reader's transparent FeliCa command 0xC1.
//
// The library builds the FeliCa command parameters, the reader carries them
// to the card and hands back the card's answer (FeliCa length byte, response
// code, IDm, ...). IDm and PMm are 8 bytes, blocks 16 bytes; service codes,
// node codes and block list elements are sent as the caller gives them.
//
// Results: 1 the card answered with the expected response code (read and
// write: the caller tells the card's verdict by Status1 and Status2); 0 the
// reader's reply did not begin with 0x00; -1 not sent, no reply, bad reply,
// a request that does not fit or an answer too short for what it announces;
// -2 the answer carries another response code; -3 non-zero reader status.
// Outputs are written only with result 1.
#ifndef UNTFELICA_H
#define UNTFELICA_H

#include "untFunction.h"

enum {
    FELICA_IDM_LEN = 8,
    FELICA_PMM_LEN = 8,
    FELICA_BLOCK_SIZE = 16,
    // Request data of 0xC1 is [0x00][TimeOut, 2][FC2][parameters] in 100 bytes.
    FELICA_PARAMS_MAX = REQUEST_BUF_SIZE - 4,
    // Answers are taken into 100 bytes: a read returns at most 5 blocks.
    FELICA_ANSWER_MAX = 100,
};

// One exchange: on result 1 pDataRet (FELICA_ANSWER_MAX bytes) gets the
// card's answer and *DataLenRet its length. DelayTime is the reply window
// in units of 100 ms.
int Felica_Common_(int ReaderID, unsigned char FC2, unsigned short TimeOut, int DataLen,
                   const unsigned char *pData, int *DataLenRet, unsigned char *pDataRet,
                   int DelayTime);

// SystemCode is sent least significant byte first. RequestData gets the two
// request-data bytes when the answer carries them and is left as it was
// otherwise.
int Felica_Polling(int ReaderID, unsigned short SystemCode, unsigned char RequestCode,
                   unsigned char Slot, unsigned char *IDM, unsigned char *PMm,
                   unsigned char *RequestData);
// NodeKeyList gets 2 bytes per node; the answer may not announce more nodes
// than were asked for.
int Felica_RequestService(int ReaderID, const unsigned char *IDM, unsigned char NumbersOfCode,
                          const unsigned char *NodeList, unsigned char *NodeKeyList);
int Felica_RequestResponse(int ReaderID, const unsigned char *IDM, unsigned char *Mode);
// pBlockData gets 16 bytes per block returned, only when both status flags
// are 0; the answer may not announce more blocks than were asked for.
int Felica_ReadWithoutEncryption(int ReaderID, const unsigned char *IDM,
                                 unsigned char NumberofService, const unsigned char *ServiceCodeList,
                                 unsigned char NumberofBlock, unsigned char LengthofBlockList,
                                 const unsigned char *BlockList, unsigned char *Status1,
                                 unsigned char *Status2, unsigned char *pBlockData);
int Felica_WriteWithoutEncryption(int ReaderID, const unsigned char *IDM,
                                  unsigned char NumberofService, const unsigned char *ServiceCodeList,
                                  unsigned char NumberofBlock, unsigned char LengthofBlockList,
                                  const unsigned char *BlockList, const unsigned char *pBlockData,
                                  unsigned char *Status1, unsigned char *Status2);

#endif
