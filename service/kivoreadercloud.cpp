#include "kivoreadercloud.h"

#include <cstdio>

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

bool kivoreadercloud::start()
{
    // Scripts first: a page that loads them connects to the commands next.
    // Without them pages that have the scripts still work, so we go on.
    const bool scripts = jsServer.start();
    if (!scripts)
        std::fprintf(stderr, "cardgate: cannot listen on port %d for the scripts: %s; serving commands only\n",
                     int(webjssvr::kPort), qPrintable(jsServer.errorString()));
    if (!wsServer.start()) {
        std::fprintf(stderr, "cardgate: cannot listen on port %d for the commands: %s\n",
                     int(readerwebsocketsvr::kPort), qPrintable(wsServer.errorString()));
        return false;
    }
    std::printf("cardgate: commands on ws://127.0.0.1:%d/KIVORFIDReader\n", int(readerwebsocketsvr::kPort));
    if (scripts)
        std::printf("cardgate: scripts on http://127.0.0.1:%d/\n", int(webjssvr::kPort));
    std::fflush(stdout);
    return true;
}

QStringList kivoreadercloud::statusLines() const
{
    const auto line = [](const char *what, int port, bool listening, const QString &why) {
        QString text = QStringLiteral("%1 port %2: ").arg(QLatin1String(what)).arg(port);
        if (listening)
            return text + QStringLiteral("listening");
        return text + QStringLiteral("not listening")
               + (why.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(why));
    };
    return {line("command", readerwebsocketsvr::kPort, wsServer.isListening(), wsServer.errorString()),
            line("script", webjssvr::kPort, jsServer.isListening(), jsServer.errorString())};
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
