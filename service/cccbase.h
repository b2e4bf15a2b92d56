// Base of the HF card classes: the reader address learned at the last open,
// the HF library's API object, and the reader-level steps every command uses.
#ifndef CCCBASE_H
#define CCCBASE_H

#include <QObject>
#include <QString>

#include "holvex.h"

class cccbase : public QObject {
    Q_OBJECT
public:
    // Card search modes of reader command 0x20.
    static constexpr unsigned char kModeTypeA = 'A';
    static constexpr unsigned char kModeTypeB = 'B';
    static constexpr unsigned char kMode15693 = '1';

    explicit cccbase(QObject *parent = nullptr);
    ~cccbase() override;

    // Opens the first USB reader and learns its address into readerID.
    bool GetRFIDReader();
    // The attached reader's own address (asked at address 0); 0 when it
    // does not answer.
    int GetReaderID();
    void FreeRFIDReader();
    void PowerAntenna();
    // 1, or -3 when the reader refuses the mode. Sends nothing when the mode
    // is already the one last sent, unless forced.
    int SwitchSearchMode(unsigned char mode, bool force);
    int SuccessBeep(int count);
    int Beep(int timeOn, int timeOff, int cycles);
    int LED(int ledIndex, int timeOn, int timeOff, int cycles, int ledIndexOn);
    static bool TryParse(const QString &text, int &value);

    int readerID;
    Holvex holvexApi;
};

#endif
