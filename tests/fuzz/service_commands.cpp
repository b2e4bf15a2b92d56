// The service's commands with fuzzed requests: a WebSocket text message is
// parsed into a task as the server does it, and the executor runs it once,
// here rather than in its worker loop, against an emulated reader holding
// the card the input's first byte picks. Every parameter a command reads
// (hex texts, blocks, pages, amounts, ranges) and what it does with them
// meets the real card code and library. A reply, when one is sent, has its
// seven fields and names the request's command.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include <QObject>
#include <QString>

#include "emulator.h"
#include "execmdthread.h"
#include "fuzz_link.h"
#include "readertask.h"
#include "readerwebsocketsvr.h"

namespace {

const ClientId kClient(1);
// The address the service gives its UHF reader.
const uint16_t kUhfAddress = 1;
const QChar kSplit(0xFFFA);

struct Scene {
    const char *reader;   // "hf" or "uhf"
    const char *card;
    std::map<std::string, std::string> params;
};

const Scene kScenes[] = {
    {"hf", "mifare1k", {}},
    {"hf", "mifare4k", {}},
    {"hf", "typeacpu", {}},
    {"hf", "sam", {}},
    {"hf", "iso15693", {}},
    {"hf", "ntag213", {}},
    {"hf", "ntag216", {}},
    {"hf", "ultralight", {}},
    {"hf", "vetra", {}},
    {"hf", "chinaid", {}},
    {"uhf", "gen2", {{"epc", "E20000000000000000000001"}, {"user", "0102030405060708"}}},
};
const size_t kSceneCount = sizeof kScenes / sizeof kScenes[0];

// Both readers stay attached for the whole run (the executor keeps the UHF
// link open between commands); each run only puts a new card in a field.
emu::Reader *UhfReader()
{
    emu::Emulator &e = emu::Emulator::instance();
    e.reset();
    return &e.addReader(emu::ReaderKind::UHF, kUhfAddress);
}

// Empties both fields, fault lists and frame logs. Run at the end of every
// run too, so that what a run allocates it also frees: libFuzzer's leak
// check (a full scan) runs only after a run whose counts differ.
void Clear(emu::Reader *uhf)
{
    emu::Emulator &e = emu::Emulator::instance();
    std::lock_guard<std::recursive_mutex> l(e.mutex);
    for (emu::Reader *r : {e.hf(), uhf}) {
        r->clearField();
        r->faults.clear();
        FreshLink(*r);
    }
}

void Stage(emu::Reader *uhf, const Scene &s)
{
    Clear(uhf);
    emu::Emulator &e = emu::Emulator::instance();
    std::lock_guard<std::recursive_mutex> l(e.mutex);
    (std::string(s.reader) == "uhf" ? uhf : e.hf())->place(emu::Emulator::makeCard(s.card, s.params));
}

struct Service {
    readerwebsocketsvr parser;
    execmdthread exec;   // its thread is never started
    int expected = -1;
    Service()
    {
        QObject::connect(&exec, &execmdthread::needsend, [this](ClientId c, QString msg) {
            const QStringList f = msg.split(kSplit);
            if (c != kClient || f.size() != 7 || f[0].toInt() != expected)
                abort();
        });
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Service *service = new Service;
    static emu::Reader *uhf = UhfReader();
    if (size < 1)
        return 0;
    const QString message = QString::fromUtf8(reinterpret_cast<const char *>(data + 1),
                                              static_cast<int>(size - 1));
    ReaderTask task;
    if (!service->parser.ParseMessage(message, kClient, task))
        return 0;
    Stage(uhf, kScenes[data[0] % kSceneCount]);
    service->expected = task.FunctionID;
    service->exec.addnewtask(task);
    service->exec.RunOneCycle();
    // A repeating task stays queued; the next run starts from none.
    service->exec.stopclient(kClient);
    Clear(uhf);
    return 0;
}
