#include "cccbase.h"

#include <QThread>

// The one record, per process, of the search mode last sent to the HF
// reader; the library declares it for us but keeps no mode of its own.
unsigned char Holvex::CurrentSearchMode = cccbase::kModeTypeA;

namespace {
// The reader settles after a mode or RF change; the emulated one of a fuzz
// build needs no time.
#ifdef CARDGATE_FUZZING
constexpr unsigned long kSettleMs = 0;
#else
constexpr unsigned long kSettleMs = 100;
#endif
constexpr int kSuccessBeepOn = 3;
}  // namespace

cccbase::cccbase(QObject *parent) : QObject(parent), readerID(1) {}

cccbase::~cccbase() = default;

bool cccbase::GetRFIDReader()
{
    if (holvexApi.RK_USBHIDInitial() < 0)
        return false;
    readerID = GetReaderID();
    return true;
}

int cccbase::GetReaderID()
{
    const int id = holvexApi.RK_GetReaderID(0);
    return id < 0 ? 0 : id;
}

void cccbase::FreeRFIDReader()
{
    holvexApi.RK_USBHIDFree();
}

void cccbase::PowerAntenna()
{
    holvexApi.RK_AntennaStatus(readerID, false);
    QThread::msleep(kSettleMs);
    holvexApi.RK_AntennaStatus(readerID, true);
    QThread::msleep(kSettleMs);
}

int cccbase::SwitchSearchMode(unsigned char mode, bool force)
{
    if (Holvex::CurrentSearchMode == mode && !force)
        return 1;
    if (holvexApi.RK_SearchCardMode(readerID, mode) < 0)
        return -3;
    Holvex::CurrentSearchMode = mode;
    QThread::msleep(kSettleMs);
    return 1;
}

int cccbase::SuccessBeep(int count)
{
    return holvexApi.RK_Buzzer(readerID, kSuccessBeepOn, 0, count);
}

int cccbase::Beep(int timeOn, int timeOff, int cycles)
{
    return holvexApi.RK_Buzzer(readerID, timeOn, timeOff, cycles);
}

int cccbase::LED(int ledIndex, int timeOn, int timeOff, int cycles, int ledIndexOn)
{
    return holvexApi.RK_Led(readerID, ledIndex, timeOn, timeOff, cycles, ledIndexOn);
}

bool cccbase::TryParse(const QString &text, int &value)
{
    // Text that is no number reads as 0: the reading of formats, orders and
    // the header, which pages may leave out. Places and amounts are read
    // with Params::Number, which refuses it.
    value = text.toInt(nullptr, 10);
    return true;
}
