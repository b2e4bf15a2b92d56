// ccc215693: ISO 15693 vicinity tags on the HF reader. Every command starts
// with an inventory; the tag found is then addressed by its UID. The UID,
// the count of failed inventories and the block size carry over from one
// command to the next.
#ifndef CCC215693_H
#define CCC215693_H

#include <QByteArray>
#include <QString>

#include "cccbase.h"

class ccc215693 : public cccbase {
public:
    enum {
        UID_LEN = 8,
        UID_MAKER_INDEX = 6,       // IC manufacturer code, the byte before 0xE0
        REPLY_BUFFER = 256,        // any reply the one-byte length can describe
        ALL_BLOCK_DATA_MAX = 500,  // most bytes a multi-block write takes
        DEFAULT_BLOCK_SIZE = 4,
        FAILURES_BEFORE_FORCE = 2, // more failed inventories than this re-send the mode
    };

    ccc215693();
    ~ccc215693() override;

    // Open, search mode '1' (forced after repeated failures), inventory and
    // select. 8 with the UID in `buffer` (UID_LEN bytes) and in `uid`; -1 the
    // reader did not open; -3 the mode switch failed or no tag answered.
    int GetUID(unsigned char *buffer);
    // Request flags for writes and locks, by the tag's manufacturer code.
    unsigned char GetFlag() const;
    // Reads into `data` (REPLY_BUFFER bytes); the byte count, 0 on failure.
    int ReadBlock(int startBlock, int blockNums, unsigned char *data);
    bool WriteBlock(int block, int dataLen, const unsigned char *data);
    bool LockBlock(int block);
    bool WriteAFI(int afi);
    bool LockAFI();
    bool WriteDSFID(int dsfid);
    bool LockDSFID();
    // The system information as hex text, empty on failure; learns blockSize.
    QString GetInformation();
    bool TagSleep(const unsigned char *tagUid);
    // One block of data from request text: exactly blockSize bytes, or
    // empty for data that Params::WriteData refuses (longer than a block,
    // hex text that is malformed or holds no digit).
    QByteArray GetDataFromStr(const QString &text, int format) const;
    // Whole blocks: a multiple of blockSize bytes, zero-padded, or empty
    // (also past ALL_BLOCK_DATA_MAX bytes).
    QByteArray GetAllBlockDataFromStr(const QString &text, int format) const;

    unsigned char uid[UID_LEN] = {};
    int inventoryFailures = 0;
    unsigned char blockSize = DEFAULT_BLOCK_SIZE;

private:
    // At most `area` bytes of data, or empty.
    static QByteArray DecodeText(const QString &text, int format, int area);
};

#endif
