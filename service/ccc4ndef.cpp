/*
 * Connects the NDEF commands to the HF library's shared message holder. The record calls take no
 * reader address and edit only that holder, while Read and Write move the whole message between
 * the holder and the tag on this object's readerID. GetM1CardNo borrows ccc1A's Type A selection
 * so a tag is selected before Read or Write.
 */
#include "ccc4ndef.h"

#include <QByteArray>

#include "ccc1a.h"

ccc4ndef::ccc4ndef()
{
    // 0 means another object made the holder first: the same holder for all.
    holvexApi.RK_NDEF_Initial();
}

ccc4ndef::~ccc4ndef() = default;

int ccc4ndef::GetM1CardNo(unsigned char requestCode, unsigned char *uid)
{
    return ccc1A::SelectTypeA(*this, requestCode, uid);
}

int ccc4ndef::AddRecord(unsigned char uri, const QString &text)
{
    // Records hold UTF-8 bytes; GetRecord decodes them back the same way.
    const QByteArray bytes = text.toUtf8();
    return holvexApi.RK_NDEF_AddRecord(uri, bytes.size(),
                                       reinterpret_cast<const unsigned char *>(bytes.constData()));
}

int ccc4ndef::ClearAllRecords()
{
    return holvexApi.RK_NDEF_ClearRecords();
}

QString ccc4ndef::GetRecord(int index, unsigned char &uri)
{
    unsigned char text[RECORD_TEXT_ROOM] = {};
    unsigned char code = 0;
    int len = 0;
    // Any result below 1 counts as no such record, and uri is then left unchanged.
    if (holvexApi.RK_NDEF_GetRecord(index, &code, &len, text) < 1)
        return QString();
    // The holder's length is trusted no further than the buffer it filled.
    if (len <= 0)
        len = 0;
    else if (len > RECORD_TEXT_ROOM)
        len = RECORD_TEXT_ROOM;
    uri = code;
    return QString::fromUtf8(reinterpret_cast<const char *>(text), len);
}

int ccc4ndef::Read()
{
    return holvexApi.RK_NDEF_Read(readerID);
}

int ccc4ndef::Write()
{
    return holvexApi.RK_NDEF_Save(readerID);
}
