// ccc6ddduhf: EPC Gen 2 tags on the UHF reader. A plain class over its own
// Ulvane object; it never touches the HF library. The tag that the last
// successful inventory found (the current tag) is the one every
// EPC-addressed operation works on, across commands and clients.
#ifndef CCC6DDDUHF_H
#define CCC6DDDUHF_H

#include <QByteArray>
#include <QString>

#include "ulvane.h"

class ccc6ddduhf {
public:
    enum {
        EPC_BUFFER = 200,       // room for the current tag's EPC
        INVENTORY_BUFFER = 256, // [EPC length][EPC]: anything one length byte describes
        READ_BUFFER = 256,      // ReadLen bytes at most, ReadLen being one byte
        NEW_EPC_MAX = 62,       // the PC's length field counts at most 31 words
        TID_LEN = 12,
        INVENTORY_PASSES = 3,
    };

    ccc6ddduhf();

    // Opens the UHF reader unless this object holds it open already.
    bool OpenComPort();
    // Closes the reader unless `keepOpen` (a repeating task keeps it).
    void CloseComPort(bool keepOpen);

    // Finds the current tag; its EPC as hex text, or "" when none answered.
    QString GetG2EPC();
    // The distinct EPCs (listEpc) or TIDs of the tags found in up to three
    // inventory passes, each followed by "\r\n"; `count` gets their number.
    QString GetG2EPC(bool listEpc, int &count);
    // TID_LEN bytes of TID memory of the tag with the given EPC; empty when
    // the read fails.
    QByteArray GetTID(unsigned char *tagEpc, int tagEpcLen);

    // Operations on the current tag. The int results are the library's: 1
    // (or above) when the module confirmed that the current tag answered, 0
    // or a negative code otherwise, also when another tag whose EPC begins
    // with the current one's took the command.
    QByteArray G2Read(unsigned char bank, unsigned char start, unsigned char len,
                      unsigned int password);
    int G2Write(unsigned char bank, unsigned char start, unsigned int password, unsigned char len,
                unsigned char *data);
    // Writes a new EPC (PC and EPC from word 1 of the EPC bank) into the
    // current tag, picked by its EPC; the PC's own bits are read first.
    int G2WriteEPC(int len, unsigned char *data, unsigned int password);
    int G2KillTag(unsigned int password);
    int G2SetProtected(unsigned char protect, unsigned char mode, unsigned int password);
    int G2Earse(unsigned char bank, unsigned char start, unsigned int password, unsigned char len);
    int G2SetReadProtected(unsigned int password);
    int G2UnlockReadProtected(unsigned int password);
    int G2SetEAS(unsigned int password, unsigned char eas);
    int G2LockUser(unsigned int password, unsigned char addr);

    // The password from a request's key text: key mode 0 hex digits read as
    // a big-endian number, any other mode a decimal number. False for hex
    // text with an odd number of digits.
    static bool DivideKey(const QString &key, int keyMode, unsigned int &password);
    // Tag data from hex text (format 0) or GBK text, in whole 16-bit words.
    // False for an empty text, and for hex text holding anything but hex
    // digits or an odd number of them.
    static bool GetByteArrFromString(const QString &text, int format, QByteArray &bytes);
    static QByteArray FromAnsiString(const QString &text);
    static bool TryParse(const QString &text, unsigned int &value);

    void SuccessBeep(int n);

    const int readerID = 1;
    unsigned char epc[EPC_BUFFER] = {};
    int epcLen = 0;
    const int retryCount = 1;
    bool portOpen = false;
    Ulvane ulvaneApi;

private:
    enum class Pass { Failed, NoTag, Found };
    // One inventory call; Found makes the tag the current tag.
    Pass InventoryOnce();
    // Calls `op` up to retryCount times, stopping at the first result above 0.
    template <typename Op>
    int Retry(Op op);
};

#endif
