#include "kivoreadercloud.h"

namespace {
const char kServiceName[] = "kivoreadercloud";
const char kServiceDescription[] = "kivoreader service for web";
} // namespace

kivoreadercloud::kivoreadercloud(int argc, char **argv)
    : QObject(nullptr),
      QtService<QCoreApplication>(argc, argv, QLatin1String(kServiceName))
{
    setServiceDescription(QLatin1String(kServiceDescription));
    setServiceFlags(QtServiceBase::CanBeSuspended);
}

kivoreadercloud::~kivoreadercloud() = default;

void kivoreadercloud::start()
{
    // Scripts first: a page that loads them connects to the commands next.
    jsServer.start();
    wsServer.start();
}

// Pausing leaves everything serving; there is nothing of ours to stop.
void kivoreadercloud::stop() {}
void kivoreadercloud::pause() {}
void kivoreadercloud::resume() {}

void kivoreadercloud::slotpExternalFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    Q_UNUSED(exitCode);
    Q_UNUSED(exitStatus);
    stop();
}
