// ccc4ndef: the NDEF message of the web commands. The records live in the HF
// library's one message holder, shared by every client of the process; this
// object only reaches it and the tag in the field.
#ifndef CCC4NDEF_H
#define CCC4NDEF_H

#include <QString>

#include "cccbase.h"

class ccc4ndef : public cccbase {
public:
    // Room for any record text the holder hands back.
    enum { RECORD_TEXT_ROOM = 256 };

    // Makes the library's holder when none exists yet; nothing frees it.
    ccc4ndef();
    ~ccc4ndef() override;

    // The Type A card steps of ccc1A::GetM1CardNo, on this object's reader
    // address: the UID length, or -1, -3, -4.
    int GetM1CardNo(unsigned char requestCode, unsigned char *uid);
    // A Text record (uri 0) or URI record of the text's UTF-8 bytes: the new
    // record count, or -1 (five records held, or a text the record cannot hold).
    int AddRecord(unsigned char uri, const QString &text);
    int ClearAllRecords();
    // The record's text (empty when there is no such record); `uri` gets its
    // URI identifier code, 0 for a Text record.
    QString GetRecord(int index, unsigned char &uri);
    // The tag's message replaces the held records: their count, or negative.
    int Read();
    // The held records onto the tag: 1, or negative.
    int Write();
};

#endif
