#include "kivoreadercloud.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
const char kServiceName[] = "kivoreadercloud";
const char kServiceDescription[] = "kivoreader service for web";

// Whether some other socket has the loopback port we would listen on: the
// first thing to know when the service will not start. Bound the way our
// listeners bind, so lingering closed connections do not count.
bool portHeldElsewhere(quint16 port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool held = bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 && errno == EADDRINUSE;
    close(fd);
    return held;
}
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
        logMessage(QStringLiteral("cardgate: cannot listen on port %1 for the scripts: %2; serving commands only")
                       .arg(webjssvr::kPort).arg(jsServer.errorString()), Error);
    if (!wsServer.start(&stopSignalled())) {
        logMessage(QStringLiteral("cardgate: cannot listen on port %1 for the commands: %2")
                       .arg(readerwebsocketsvr::kPort).arg(wsServer.errorString()), Error);
        return false;
    }
    logMessage(QStringLiteral("cardgate: commands on ws://127.0.0.1:%1/KIVORFIDReader").arg(readerwebsocketsvr::kPort));
    if (scripts)
        logMessage(QStringLiteral("cardgate: scripts on http://127.0.0.1:%1/").arg(webjssvr::kPort));
    return true;
}

QStringList kivoreadercloud::statusLines() const
{
    const auto line = [](const char *what, quint16 port, bool listening, QString why) {
        QString text = QStringLiteral("%1 port %2: ").arg(QLatin1String(what)).arg(port);
        if (listening)
            return text + QStringLiteral("listening");
        // Asked of a service that never tried to listen (none runs).
        if (why.isEmpty() && portHeldElsewhere(port))
            why = QStringLiteral("held by another program");
        return text + QStringLiteral("not listening")
               + (why.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(why));
    };
    return {line("command", readerwebsocketsvr::kPort, wsServer.isListening(), wsServer.errorString()),
            line("script", webjssvr::kPort, jsServer.isListening(), jsServer.errorString())};
}

void kivoreadercloud::stop()
{
    wsServer.stop();
}

// Pausing leaves everything serving.
void kivoreadercloud::pause() {}
void kivoreadercloud::resume() {}
