/*
 * Drives the vetra card through the HF library. GetCardNo opens the reader, switches to search
 * mode 'A' and requests the card; the other calls use the readerID that the open learned and pass
 * the request's values to one library call each. Reads decode fixed file images into CR LF joined
 * text, and writes check their text with Params before anything is sent. Charge and Consume share
 * one purse path that stamps the current time in BCD.
 */
#include "ccc5vetra01.h"

#include <QStringList>
#include <cstring>

#include "dc.h"
#include "params.h"

namespace {

// Each multi-line reply joins its lines with CR LF.
const QString kLineEnd = QStringLiteral("\r\n");

// Gives n bytes as hex text; the 8 card number bytes give 16 digits.
QString hexOf(const unsigned char *bytes, int n)
{
    return DC::HexToStr(QByteArray(reinterpret_cast<const char *>(bytes), n));
}

QString hexByte(unsigned char b)
{
    return hexOf(&b, 1);
}

// The conversion is bounded by n alone, so callers cut the bytes at a zero first where one may
// occur.
QString textOf(const unsigned char *bytes, int n)
{
    return QString::fromLocal8Bit(reinterpret_cast<const char *>(bytes), n);
}

}  // namespace

ccc5vetra01::ccc5vetra01() : cccbase(nullptr) {}

ccc5vetra01::~ccc5vetra01() = default;

// Only a library result of 1 or more replaces cardNo; a failure keeps the number of the previous
// card.
bool ccc5vetra01::RequestCard()
{
    // A success without a whole number leaves the area as it was: zeros.
    unsigned char number[CARDNO_LEN] = {};
    if (holvexApi.RK_Vetra_Request(readerID, number) < 1)
        return false;
    cardNo = hexOf(number, CARDNO_LEN);
    return true;
}

int ccc5vetra01::GetCardNo()
{
    if (!GetRFIDReader())
        return RESULT_NO_READER;
    if (SwitchSearchMode(kModeTypeA, false) < 0)
        return RESULT_MODE_FAILED;
    if (RequestCard())
        return RESULT_OK;
    // A card missed on the first request is asked for once more after the antenna cycle; a second
    // miss gives RESULT_NO_CARD.
    PowerAntenna();
    return RequestCard() ? RESULT_OK : RESULT_NO_CARD;
}

QString ccc5vetra01::GetPublicInfo()
{
    // The library fills no more than the image; a shorter file leaves zeros.
    TPublicInfo info;
    int len = 0;
    if (holvexApi.RK_Vetra_ReadPublicFile(readerID, &len, info.FromPByte()) < 1)
        return QString();
    // Decode turns the raw image the library filled into the fields that PublicText formats.
    info.Decode();
    return PublicText(info);
}

int ccc5vetra01::SetPublicInfo(unsigned char samIndex, const QString &text)
{
    // The text is parsed into the image here, and both Params::WriteText and the parse's whole
    // flag must accept it before anything is sent.
    TPublicInfo info(text);
    if (!Params::WriteText(text) || !info.whole)
        return RESULT_BAD_PARAMETER;
    const QByteArray image = info.TOPByte();
    return holvexApi.RK_Vetra_WritePublicFile(
        readerID, samIndex, reinterpret_cast<const unsigned char *>(image.constData()));
}

QString ccc5vetra01::GetHolderInfo(unsigned char samIndex)
{
    THolderInfo info;
    int len = 0;
    if (holvexApi.RK_Vetra_ReadHolderFile(readerID, samIndex, &len, info.FromPByte()) < 1)
        return QString();
    info.Decode();
    return HolderText(info);
}

int ccc5vetra01::SetHolderInfo(unsigned char samIndex, const QString &text)
{
    THolderInfo info(text);
    if (!Params::WriteText(text) || !info.whole)
        return RESULT_BAD_PARAMETER;
    const QByteArray image = info.TOPByte();
    return holvexApi.RK_Vetra_WriteHolderFile(
        readerID, samIndex, reinterpret_cast<const unsigned char *>(image.constData()));
}

int ccc5vetra01::ReadUserFile(unsigned char samIndex, int address, int count, int format,
                              QString &text)
{
    // Cleared first, so every failure leaves the reply empty.
    text.clear();
    unsigned char data[REPLY_BUFFER];
    int len = 0;
    const int r = holvexApi.RK_Vetra_ReadUserFile(readerID, samIndex, address, count, &len, data);
    // Library failures pass through unchanged, 0 or negative.
    if (r < 1)
        return r;
    // A length beyond the buffer is refused, so nothing is read past it.
    if (len < 0 || len > REPLY_BUFFER)
        return -1;
    // Format 0 gives hex; any other format gives text up to the first zero byte, so "AB" followed
    // by two zeros gives "AB".
    if (format == 0) {
        text = hexOf(data, len);
    } else {
        const void *zero = memchr(data, 0, static_cast<size_t>(len));
        text = textOf(data, zero ? static_cast<int>(static_cast<const unsigned char *>(zero) - data)
                                 : len);
    }
    return r;
}

int ccc5vetra01::WriteUserFile(unsigned char samIndex, int address, const QString &data, int format)
{
    QByteArray bytes;
    if (format != 0)
        bytes = data.toLocal8Bit();
    else if (!Params::WriteHex(data, bytes))
        return RESULT_BAD_PARAMETER;
    // The address and the decoded size are checked only after decoding, because the size is known
    // only then.
    if (!Params::VetraUserWrite(address, bytes.size()))
        return RESULT_BAD_PARAMETER;
    const int r = holvexApi.RK_Vetra_WriteUserFile(
        readerID, samIndex, address, bytes.size(),
        reinterpret_cast<const unsigned char *>(bytes.constData()));
    // Every library outcome collapses to 1 or -1.
    return r >= 1 ? 1 : -1;
}

int ccc5vetra01::GetBanlance(int &balance)
{
    unsigned int value = 0;
    if (holvexApi.RK_Vetra_Balance(readerID, &value) < 1)
        return -1;
    balance = static_cast<int>(value);
    return 1;
}

int ccc5vetra01::Purse(PurseOp op, unsigned char samIndex, int amount, int &balance)
{
    // The current date and time go to the card as BCD bytes with each purse operation.
    const QByteArray date = TDateToBCDByte(QDateTime::currentDateTime()).ToByte();
    unsigned char back[TPurseTransBack::LEN] = {};
    // op is a member pointer, so Charge (RK_Vetra_Debit) and Consume differ only in the call made
    // here.
    const int r = (holvexApi.*op)(readerID, samIndex, static_cast<unsigned int>(amount),
                                  reinterpret_cast<const unsigned char *>(date.constData()), back);
    if (r < 1)
        return -1;
    // The new balance comes from the transaction reply that TPurseTransBack decodes.
    balance = static_cast<int>(TPurseTransBack(back).Balance);
    return 1;
}

int ccc5vetra01::Charge(unsigned char samIndex, int amount, int &balance)
{
    return Purse(&Holvex::RK_Vetra_Debit, samIndex, amount, balance);
}

int ccc5vetra01::Consume(unsigned char samIndex, int amount, int &balance)
{
    return Purse(&Holvex::RK_Vetra_Consume, samIndex, amount, balance);
}

int ccc5vetra01::GetRecords(QString &text)
{
    text.clear();
    unsigned char data[REPLY_BUFFER];
    int len = 0;
    const int r = holvexApi.RK_Vetra_Record(readerID, &len, data);
    if (r < 1)
        return r;
    if (len < 0 || len > REPLY_BUFFER)
        return -1;
    text = RecordText(TTransRecordsBack(data, len));
    return r;
}

int ccc5vetra01::ChangeKey(const QString &oldKey, const QString &newKey)
{
    QByteArray o, n;
    // Each key must be exactly 32 hex digits, giving 16 bytes.
    if (!Params::FixedHex(oldKey, KEY_TEXT_LEN, o) || !Params::FixedHex(newKey, KEY_TEXT_LEN, n))
        return RESULT_BAD_PARAMETER;
    unsigned char number[CARDNO_LEN] = {};
    const int r = holvexApi.RK_Vetra_ChangeKey(
        readerID, reinterpret_cast<const unsigned char *>(o.constData()), KEY_FROM_GIVEN,
        reinterpret_cast<const unsigned char *>(n.constData()), KEY_FROM_GIVEN, number);
    // The card number the library returns is not used; success gives 1 and any other result passes
    // through.
    return r >= 1 ? 1 : r;
}

QString ccc5vetra01::PublicText(const TPublicInfo &info)
{
    // Eight lines; field2 and field3 are single bytes and the others are byte runs, all as hex.
    const QStringList lines = {
        hexOf(info.field1, sizeof info.field1), hexByte(info.field2),
        hexByte(info.field3),                   hexOf(info.field4, sizeof info.field4),
        hexOf(info.field5, sizeof info.field5), hexOf(info.field6, sizeof info.field6),
        hexOf(info.field7, sizeof info.field7), hexOf(info.field8, sizeof info.field8),
    };
    return lines.join(kLineEnd);
}

QString ccc5vetra01::HolderText(const THolderInfo &info)
{
    // Six lines; the text fields appear as decoded, the byte fields as hex.
    const QStringList lines = {hexByte(info.field1), hexByte(info.field2), info.text3,
                               info.text4,           hexByte(info.field5), info.text6};
    return lines.join(kLineEnd);
}

QString ccc5vetra01::RecordText(const TTransRecordsBack &records)
{
    QString text;
    const QChar sep(';');
    for (int i = 0; i < records.count; ++i) {
        const TTransRecord &r = records.records[i];
        // One line per record: a, b and c in decimal, then d, e and f in hex, all joined by
        // semicolons. Every line, the last included, ends with CR LF, so a=1, b=20, c=3 begins
        // "1;20;3;".
        text += QString::number(r.a) + sep + QString::number(r.b) + sep + QString::number(r.c) +
                sep + hexByte(r.d) + sep + hexOf(r.e, sizeof r.e) + sep + hexOf(r.f, sizeof r.f) +
                kLineEnd;
    }
    return text;
}
