// ccc5vetra01: the vetra card on the HF reader. The reader runs the card
// protocol; this class opens the reader, finds the card, passes the
// request's values on and turns the card's images into the reply texts.
#ifndef CCC5VETRA01_H
#define CCC5VETRA01_H

#include <QString>

#include "cccbase.h"
#include "kivocpu.h"

class ccc5vetra01 : public cccbase {
public:
    enum {
        CARDNO_LEN = 8,
        KEY_LEN = 16,
        KEY_TEXT_LEN = 32,
        REPLY_BUFFER = 256,    // more than any reply the library hands over (192)
        KEY_FROM_GIVEN = 0xFF, // the reader takes both keys as given here
    };
    // Results of the prologue and of ChangeKey.
    enum {
        RESULT_OK = 1,
        RESULT_NO_READER = -1,
        RESULT_MODE_FAILED = -3,
        RESULT_NO_CARD = -4,
        RESULT_BAD_PARAMETER = -101,
    };

    ccc5vetra01();
    ~ccc5vetra01() override;

    bool RequestCard();
    // Open the reader, search mode 'A', request the card (again after one
    // antenna power cycle): 1, -1, -3 or -4.
    int GetCardNo();
    QString GetPublicInfo();
    // The library's result, or RESULT_BAD_PARAMETER (nothing sent) for an
    // empty text, a hex part with an odd number of digits or a decimal part
    // outside 0 to 255.
    int SetPublicInfo(unsigned char samIndex, const QString &text);
    QString GetHolderInfo(unsigned char samIndex);
    // The library's result, or RESULT_BAD_PARAMETER (nothing sent) for an
    // empty text or a decimal part outside 0 to 255.
    int SetHolderInfo(unsigned char samIndex, const QString &text);
    int ReadUserFile(unsigned char samIndex, int address, int count, int format, QString &text);
    // 1, -1 when the library refuses or fails, or RESULT_BAD_PARAMETER (with
    // nothing sent) for an address past 16 bits, no data, hex data with an
    // odd number of digits, or more data than one reader frame carries.
    int WriteUserFile(unsigned char samIndex, int address, const QString &data, int format);
    int GetBanlance(int &balance);
    int Charge(unsigned char samIndex, int amount, int &balance);
    int Consume(unsigned char samIndex, int amount, int &balance);
    int GetRecords(QString &text);
    // Both keys exactly 32 hex digits, else RESULT_BAD_PARAMETER and nothing sent.
    int ChangeKey(const QString &oldKey, const QString &newKey);

    // The text forms of the decoded images.
    static QString PublicText(const TPublicInfo &info);
    static QString HolderText(const THolderInfo &info);
    static QString RecordText(const TTransRecordsBack &records);

    // The card number of the last successful request, 16 lower-case hex digits.
    QString cardNo;

private:
    using PurseOp = int (Holvex::*)(int, unsigned char, unsigned int, const unsigned char *,
                                    unsigned char *);
    int Purse(PurseOp op, unsigned char samIndex, int amount, int &balance);
};

#endif
