// What the service benchmarks share: a network namespace of their own (the
// service's ports are fixed), the real cardgate program on the emulated
// reader, and its resident memory.
#ifndef BENCH_SERVICE_H
#define BENCH_SERVICE_H

#include <QProcess>
#include <QTemporaryDir>

namespace bench {

// Re-runs this program under tests/netns-run unless it already runs there;
// returns only inside the namespace.
void enterOwnNetworkNamespace(char **argv);

// `cardgate -e` on the fake libusb, with runtime files of its own; ended
// when this goes.
class Service {
public:
    ~Service();
    // Says why on stdout when it fails.
    bool start();
    qint64 pid() const { return process_.processId(); }

private:
    QTemporaryDir dir_;
    QProcess process_;
};

// The process's resident set in KiB; -1 when it cannot be read.
long rssKiB(qint64 pid);

}  // namespace bench

#endif
