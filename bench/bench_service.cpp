/*
 * Launches the cardgate binary for the benchmarks and reads a process's resident memory from
 * /proc. enterOwnNetworkNamespace must run first, because on its first pass it replaces the whole
 * process. Service then starts the binary with a private runtime directory and kills it when it is
 * destroyed.
 */
#include "bench_service.h"

#include <QFile>
#include <QProcessEnvironment>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace bench {

void enterOwnNetworkNamespace(char **argv)
{
    // The variable marks the re-executed copy, so that copy returns here instead of exec'ing
    // again.
    if (std::getenv("CARDGATE_BENCH_NETNS"))
        return;
    setenv("CARDGATE_BENCH_NETNS", "1", 1);
    // Only argv[0] is passed on; execl comes back only if it failed.
    execl(NETNS_RUN, NETNS_RUN, argv[0], static_cast<char *>(nullptr));
    std::perror("netns-run");
    std::exit(1);
}

Service::~Service()
{
    process_.kill();
    process_.waitForFinished();
}

bool Service::start()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LD_LIBRARY_PATH", QStringLiteral(FAKEUSB_DIR));
    env.insert("XDG_RUNTIME_DIR", dir_.path());
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral(CARDGATE_BINARY), {"-e"});
    if (process_.waitForStarted())
        return true;
    std::printf("cardgate did not start\n");
    return false;
}

long rssKiB(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

}  // namespace bench
