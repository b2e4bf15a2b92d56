// The executor's DES operations: the post-processing of Mifare card data
// and the des command. They run on the worker thread only, because the
// library's DES keeps its round key in a library-wide buffer.
#include "execmdthread.h"

#include <QByteArray>
#include <cstring>

#include "dc.h"
#include "holvex.h"
#include "params.h"

namespace {
const int DES_BLOCK = 8;
const int DES_KEY_LEN = 8;
const int DES3_KEY_LEN = 16;
const int DES_CIPHER = 1;     // GetDesKey's result for a single-DES key
const int DES3_CIPHER = 3;    // ... for a two-key triple-DES key
const int DIR_ENCRYPT = 1;
const int DIR_DECRYPT = 2;
const int MODE_PLAIN = 0;
const int MODE_INVERTED = 1;
const int HEX_PAD_CHARS = 16;  // hex data text is padded to whole blocks
// The des command works on a copy of its data in memory; a page has no
// business sending more than this.
const int DES_DATA_TEXT_MAX = 4096;

// Strict hex: Qt's decoder skips stray characters and pairs digits from the
// end, so a single bad character would still give the full byte count with
// every digit shifted. A key or data text must be hex digits only.
bool isAllHex(const QString &text)
{
    for (QChar c : text) {
        const ushort u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
            return false;
    }
    return true;
}

void complement(unsigned char *block, int len)
{
    for (int i = 0; i < len; ++i)
        block[i] = static_cast<unsigned char>(255 - block[i]);
}

// One 8-byte block with the cipher the key's length selects.
void cipherBlock(Holvex &api, unsigned char direction, const QByteArray &key,
                 const unsigned char *in, unsigned char *out)
{
    const unsigned char *k = reinterpret_cast<const unsigned char *>(key.constData());
    if (key.size() == DES3_KEY_LEN)
        api.DES3(direction, k, in, out);
    else
        api.DES(direction, k, in, out);
}
}  // namespace

int execmdthread::GetDesKey(const QString &keyText, int keyMode, QByteArray &key)
{
    if (keyMode == 0) {
        if ((keyText.size() != 2 * DES_KEY_LEN && keyText.size() != 2 * DES3_KEY_LEN) ||
            !isAllHex(keyText))
            return 0;
        const QByteArray bytes = DC::StrToHex(keyText);
        if (bytes.size() != keyText.size() / 2)
            return 0;
        key = bytes;
        return bytes.size() == DES_KEY_LEN ? DES_CIPHER : DES3_CIPHER;
    }
    const int want = keyText.size() == DES_KEY_LEN    ? DES_KEY_LEN
                     : keyText.size() == DES3_KEY_LEN ? DES3_KEY_LEN
                                                      : 0;
    if (want == 0 || !Params::TextKey(keyText, want, key))
        return 0;
    return want == DES_KEY_LEN ? DES_CIPHER : DES3_CIPHER;
}

QByteArray execmdthread::GetDesOrgData(const QString &text, int format)
{
    if (text.isEmpty())
        return QByteArray();
    if (format != 0) {
        QByteArray bytes = text.toLocal8Bit();
        const int rem = bytes.size() % DES_BLOCK;
        if (rem != 0)
            bytes.append(DES_BLOCK - rem, '\0');
        return bytes;
    }
    if (!isAllHex(text))
        return QByteArray();
    QString padded = text;
    const int rem = padded.size() % HEX_PAD_CHARS;
    if (rem != 0)
        padded.append(QString(HEX_PAD_CHARS - rem, QLatin1Char('0')));
    const QByteArray bytes = DC::StrToHex(padded);
    if (bytes.size() * 2 != padded.size())
        return QByteArray();
    return bytes;
}

QString execmdthread::GetDesString(const QByteArray &data, bool invert, const QByteArray &key)
{
    Holvex api;
    QByteArray out;
    const int blocks = data.size() / DES_BLOCK;   // whole blocks only: never read past the data
    for (int b = 0; b < blocks; ++b) {
        unsigned char in[DES_BLOCK];
        unsigned char res[DES_BLOCK];
        memcpy(in, data.constData() + b * DES_BLOCK, DES_BLOCK);
        if (invert)
            complement(in, DES_BLOCK);
        cipherBlock(api, 0, key, in, res);
        out.append(reinterpret_cast<const char *>(res), DES_BLOCK);
    }
    return DC::HexToStr(out);
}

QString execmdthread::GetDecodeString(const QByteArray &data, bool invert, const QByteArray &key)
{
    Holvex api;
    QByteArray out;
    const int blocks = data.size() / DES_BLOCK;
    for (int b = 0; b < blocks; ++b) {
        unsigned char in[DES_BLOCK];
        unsigned char res[DES_BLOCK];
        memcpy(in, data.constData() + b * DES_BLOCK, DES_BLOCK);
        cipherBlock(api, 1, key, in, res);
        if (invert)
            complement(res, DES_BLOCK);
        out.append(reinterpret_cast<const char *>(res), DES_BLOCK);
    }
    return DC::HexToStr(out);
}

// Checked halves: the second half must decrypt to the complement of the
// first. Halves that are not whole blocks cannot have been made by the
// doubled encryption, so they fail the check.
bool execmdthread::DesCheckedHalves(const QByteArray &data, const QByteArray &key,
                                    QString &plain)
{
    const int half = data.size() / 2;
    if (half == 0 || half % DES_BLOCK != 0)
        return false;
    const QString first = GetDecodeString(data.left(half), false, key);
    const QString second = GetDecodeString(data.mid(half, half), true, key);
    if (first != second)
        return false;
    plain = first;
    return true;
}

QByteArray execmdthread::GetDataDes(int desDir, int desMode, const QByteArray &data,
                                    const QByteArray &key)
{
    if (desDir == DIR_ENCRYPT) {
        if (desMode == MODE_PLAIN)
            return DC::StrToHex(GetDesString(data, false, key));
        if (desMode == MODE_INVERTED)
            return DC::StrToHex(GetDesString(data, true, key));
        return DC::StrToHex(GetDesString(data, false, key) + GetDesString(data, true, key));
    }
    if (desDir == DIR_DECRYPT) {
        if (desMode == MODE_PLAIN)
            return DC::StrToHex(GetDecodeString(data, false, key));
        if (desMode == MODE_INVERTED)
            return DC::StrToHex(GetDecodeString(data, true, key));
        QString plain;
        return DesCheckedHalves(data, key, plain) ? DC::StrToHex(plain) : QByteArray();
    }
    return data;
}

bool execmdthread::DesKeyOk(const ReaderTask &task)
{
    QByteArray key;
    return (task.DesDir != DIR_ENCRYPT && task.DesDir != DIR_DECRYPT) ||
           GetDesKey(task.DesKey, task.DesKeyMode, key) != 0;
}

int execmdthread::DesPostProcess(const ReaderTask &task, QByteArray &data)
{
    if (task.DesDir != DIR_ENCRYPT && task.DesDir != DIR_DECRYPT)
        return 1;
    QByteArray key;
    if (GetDesKey(task.DesKey, task.DesKeyMode, key) == 0)
        return -101;
    const QByteArray result = GetDataDes(task.DesDir, task.DesMode, data, key);
    if (result.isEmpty())
        return -102;
    data = result;
    return 1;
}

void execmdthread::CmdDes(const ReaderTask &task, TaskResult &result)
{
    QByteArray key;
    if (GetDesKey(task.DesKey, task.DesKeyMode, key) == 0) {
        TRSend(task.client, result, -101, task);
        return;
    }
    int format = 0;
    TryParse(task.Params.value(1), format);
    const QString text = task.Params.value(0);
    if (text.size() > DES_DATA_TEXT_MAX) {
        TRSend(task.client, result, -101, task);
        return;
    }
    const QByteArray input = GetDesOrgData(text, format);
    if (input.isEmpty()) {
        TRSend(task.client, result, -101, task);
        return;
    }
    if (task.DesDir == DIR_ENCRYPT) {
        result.strData = DC::HexToStr(GetDataDes(DIR_ENCRYPT, task.DesMode, input, key));
    } else if (task.DesDir == DIR_DECRYPT) {
        if (task.DesMode == MODE_PLAIN || task.DesMode == MODE_INVERTED) {
            result.strData = GetDecodeString(input, task.DesMode == MODE_INVERTED, key);
        } else {
            QString plain;
            if (!DesCheckedHalves(input, key, plain)) {
                TRSend(task.client, result, -102, task);
                return;
            }
            result.strData = plain;
        }
    } else {
        result.strData = text;
    }
    TRSend(task.client, result, 1, task);
}
