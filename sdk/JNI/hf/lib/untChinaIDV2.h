// China resident ID card: the 8-byte card number through reader command
// 0xC2.
#ifndef UNTCHINAIDV2_H
#define UNTCHINAIDV2_H

enum {
    CHINAID_CARDNO_SIZE = 8,
};

// Search mode 'B', Type B request with the ID card's ATTRIB parameters,
// then ChinaIDV2_COS with sub-function 0. 1 with *LengthOfCardNo = 8 and
// CardNo (8 bytes) filled; 0 no sub-function echo; -1 no / bad / short
// reply or a status word other than 90 00; -3 the reader refused 0xC2;
// -4 the Type B request failed; -5 the search mode switch failed.
int ChinaIDV2_RequestCardNo(int ReaderID, unsigned char *LengthOfCardNo, unsigned char *CardNo);
// One 0xC2 transaction with sub-function FC2; results as above (1, 0, -1, -3).
int ChinaIDV2_COS(int ReaderID, unsigned char FC2, unsigned char *LengthOfCardNo,
                  unsigned char *CardNo);

#endif
