#include "qtservice.h"
#include "qtservice_p.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#ifndef CARDGATE_VERSION
#define CARDGATE_VERSION "unknown"
#endif

namespace {

QtServiceBase *g_instance = nullptr;

enum ExitCode {
    kOk = 0,
    kFailed = 1,     // the request could not be carried out
    kUsage = 2,      // the command line was not understood
};

const char kUsageText[] =
    "Usage: %s [option]\n"
    "  (no option)        start the service in the background\n"
    "  -i, -install       register the service as installed\n"
    "  -u, -uninstall     remove the registration\n"
    "  -e, -exec          run the service in the foreground\n"
    "  -t, -terminate     stop the running service\n"
    "  -p, -pause         pause the running service\n"
    "  -r, -resume        resume the paused service\n"
    "  -c, -command N     send command code N to the running service\n"
    "  -v, -version       print version and status\n"
    "  -h, -help          print this help\n";

bool isOption(const QString &arg, const char *shortForm, const char *longForm)
{
    return arg == QLatin1String(shortForm) || arg == QLatin1String(longForm);
}

void printError(const QString &text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
}

// Qt's messages in a running service, on standard error as Qt would put
// them, but never waited for.
void writeQtMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    qtservice::writeWithoutWaiting(STDERR_FILENO, qFormatLogMessage(type, context, message).toLocal8Bit());
}

// Peer credentials decide who may steer the service: only its own user.
bool peerIsOwner(qintptr fd)
{
    struct ucred cred;
    socklen_t len = sizeof cred;
    if (getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    return cred.uid == geteuid();
}

// Whether the other end of a control connection has closed it. Only a whole
// close counts (POLLHUP), not a mere shutdown of its sending side.
bool peerHasClosed(qintptr fd)
{
    struct pollfd p = {static_cast<int>(fd), 0, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & POLLHUP) != 0;
}

} // namespace

// ---- service base -------------------------------------------------------

QtServiceBase::QtServiceBase(int argc, char **argv, const QString &name)
    : argc_(argc), argv_(argv), name_(name)
{
    g_instance = this;
}

QtServiceBase::~QtServiceBase()
{
    if (g_instance == this)
        g_instance = nullptr;
}

QString QtServiceBase::serviceName() const { return name_; }
QString QtServiceBase::serviceDescription() const { return description_; }
void QtServiceBase::setServiceDescription(const QString &d) { description_ = d; }
QtServiceBase::ServiceFlags QtServiceBase::serviceFlags() const { return flags_; }
void QtServiceBase::setServiceFlags(ServiceFlags flags) { flags_ = flags; }
QtServiceBase *QtServiceBase::instance() { return g_instance; }
const std::atomic<bool> &QtServiceBase::stopSignalled() { return qtservice::stopSignalled(); }

void QtServiceBase::logMessage(const QString &message, MessageType type)
{
    qtservice::writeWithoutWaiting(type == Information ? STDOUT_FILENO : STDERR_FILENO,
                                   message.toLocal8Bit());
}

int QtServiceBase::runService()
{
    qInstallMessageHandler(writeQtMessage);
    // Nor does a terminal stop it for writing from the background.
    std::signal(SIGTTOU, SIG_IGN);
    createApplication(argc_, argv_);
    QString error;
    const auto fail = [&] {
        logMessage(QStringLiteral("%1: %2").arg(name_, error), Error);
        return kFailed;
    };
    const QString path = qtservice::controlSocketPath(name_, &error);
    if (path.isEmpty())
        return fail();
    const int readyFd = qtservice::takeDetachedMark();
    // Taken before the control socket is touched; held until the process ends.
    qtservice::Lock lock = qtservice::holdServiceLock(name_, &error);
    // Held by a service that is still starting, it may yet go with a start
    // that fails, and one that stops goes: only one that runs on makes this
    // a second service.
    while (lock == qtservice::Lock::HeldElsewhere) {
        const qtservice::Reach reach = qtservice::reachService(name_, path);
        if (reach == qtservice::Reach::Stopping && !awaitStop())
            return kFailed;
        if (reach == qtservice::Reach::Answered || reach == qtservice::Reach::Busy)
            break;
        lock = qtservice::holdServiceLock(name_, &error);
    }
    if (lock == qtservice::Lock::HeldElsewhere && readyFd >= 0) {
        qtservice::refuseDetachedStart(readyFd);
        return kFailed;
    }
    if (lock != qtservice::Lock::Held)
        return fail();
    int rc;
    {
        QtServiceControl control(this, qtservice::catchStopSignals());
        if (!control.listen(path, &error))
            return fail();
        if (!start())
            return kFailed;
        qtservice::acceptStopSignals();
        if (readyFd >= 0)
            qtservice::finishDetachedStart(readyFd);
        rc = executeApplication();
    }   // the control socket goes away before the application object
    return rc;
}

int QtServiceBase::startInBackground()
{
    QString error;
    const QString path = qtservice::controlSocketPath(name_, &error);
    if (path.isEmpty()) {
        printError(QStringLiteral("%1: %2").arg(name_, error));
        return kFailed;
    }
    const QString running = QStringLiteral("The service %1 is already running.").arg(name_);
    switch (qtservice::reachService(name_, path)) {
    case qtservice::Reach::Stopping:
        if (!awaitStop())
            return kFailed;
        break;
    case qtservice::Reach::Answered:
    case qtservice::Reach::Busy:
        printError(running);
        return kFailed;
    case qtservice::Reach::Stopped:
        break;
    }
    switch (qtservice::startDetached(path, &error)) {
    case qtservice::Start::Started:
        return kOk;
    case qtservice::Start::AlreadyRunning:
        // Another start got there first, and serves.
        printError(running);
        return kFailed;
    case qtservice::Start::Failed:
        break;
    }
    printError(QStringLiteral("The service %1 could not start: %2").arg(name_, error));
    return kFailed;
}

int QtServiceBase::installService()
{
    QString error;
    if (qtservice::isInstalled(name_)) {
        printError(QStringLiteral("The service %1 is already installed.").arg(name_));
        return kFailed;
    }
    if (!qtservice::install(name_, description_, &error)) {
        printError(QStringLiteral("The service %1 could not be installed: %2").arg(name_, error));
        return kFailed;
    }
    std::printf("The service %s has been installed.\n", qPrintable(name_));
    return kOk;
}

int QtServiceBase::uninstallService()
{
    QString error;
    if (!qtservice::isInstalled(name_)) {
        printError(QStringLiteral("The service %1 is not installed.").arg(name_));
        return kFailed;
    }
    if (!qtservice::uninstall(name_, &error)) {
        printError(QStringLiteral("The service %1 could not be uninstalled: %2").arg(name_, error));
        return kFailed;
    }
    std::printf("The service %s has been uninstalled.\n", qPrintable(name_));
    return kOk;
}

int QtServiceBase::printVersion()
{
    QString error;
    const QString path = qtservice::controlSocketPath(name_, &error);
    std::printf("%s %s (%s)\ninstalled: %s\n", qPrintable(name_), CARDGATE_VERSION,
                qPrintable(description_), qtservice::isInstalled(name_) ? "yes" : "no");
    if (path.isEmpty()) {
        // Where a service would be is refused, so whether one runs is not
        // known; the reason is the one a start or -t gives.
        std::printf("running: not known\n");
        std::fflush(stdout);
        printError(QStringLiteral("%1: %2").arg(name_, error));
        return kFailed;
    }
    qtservice::ControlClient client(name_, path, qtservice::kStatus);
    QByteArray answer;
    const qtservice::Reach reach = client.answer(qtservice::kAnswerTimeoutMs, &answer, qtservice::kMaxStatusBytes);
    QStringList lines;
    switch (reach) {
    case qtservice::Reach::Answered: {
        // A service that runs tells its own state.
        std::printf("running: yes\n");
        const QList<QByteArray> fields = answer.split('\t');
        if (fields.value(0) == "true") {
            for (int i = 1; i < fields.size(); ++i)
                lines.append(QString::fromUtf8(fields.at(i)));
        }
        break;
    }
    case qtservice::Reach::Busy:
    case qtservice::Reach::Stopping:
        // Its ports are its own or not: only it can tell, once it answers.
        std::printf("running: yes, busy (it does not answer for now, as while a long reader command runs)\n"
                    "ports: not known until it answers\n");
        break;
    case qtservice::Reach::Stopped:
        // This process's unstarted service tells what nothing serves.
        std::printf("running: no\n");
        lines = statusLines();
        break;
    }
    for (const QString &line : lines)
        std::printf("%s\n", qPrintable(line));
    return kOk;
}

int QtServiceBase::sendToService(const QByteArray &request, bool waitForExit)
{
    QString error;
    const QString path = qtservice::controlSocketPath(name_, &error);
    if (path.isEmpty()) {
        printError(QStringLiteral("%1: %2").arg(name_, error));
        return kFailed;
    }
    const int busyWaitSeconds = qtservice::kBusyWaitMs / 1000;
    qtservice::ControlClient client(name_, path, request);
    QByteArray answer;
    qtservice::Reach reach = client.answer(qtservice::kAnswerTimeoutMs, &answer);
    const bool waited = reach == qtservice::Reach::Busy;
    if (waited) {
        printError(QStringLiteral("The service %1 is busy; waiting up to %2 s for it to answer.")
                       .arg(name_).arg(busyWaitSeconds));
        reach = client.answer(qtservice::kBusyWaitMs, &answer);
    }
    if (reach == qtservice::Reach::Stopped) {
        printError(QStringLiteral("The service %1 is not running.").arg(name_));
        return kFailed;
    }
    if (reach == qtservice::Reach::Stopping) {
        // Stopping by another's request, or by this one's own that it took
        // and did not get to answer: either way, what -t asked for.
        if (!waitForExit) {
            printError(QStringLiteral("The service %1 is stopping.").arg(name_));
            return kFailed;
        }
        if (!awaitStop())
            return kFailed;
        std::printf("The service %s has stopped.\n", qPrintable(name_));
        return kOk;
    }
    if (reach == qtservice::Reach::Busy) {
        printError(QStringLiteral("The service %1 is still busy after %2 s and goes on running; "
                                  "try again later.").arg(name_).arg(busyWaitSeconds));
        return kFailed;
    }
    if (answer != "true") {
        printError(QStringLiteral("The service %1 refused the request.").arg(name_));
        return kFailed;
    }
    if (waitForExit) {
        if (!client.awaitEnd(qtservice::kBusyWaitMs)) {
            printError(notEnded());
            return kFailed;
        }
        if (waited)
            std::printf("The service %s has stopped.\n", qPrintable(name_));
    }
    return kOk;
}

QString QtServiceBase::notEnded() const
{
    return QStringLiteral("The service %1 is stopping but has not ended within %2 s.")
        .arg(name_).arg(qtservice::kBusyWaitMs / 1000);
}

bool QtServiceBase::awaitStop()
{
    // A stop lets the running command finish, which may take as long as a
    // busy service may keep a request waiting.
    if (qtservice::lockHeld(name_))
        printError(QStringLiteral("The service %1 is stopping; waiting up to %2 s for it to end.")
                       .arg(name_).arg(qtservice::kBusyWaitMs / 1000));
    if (qtservice::awaitUnlocked(name_, qtservice::kBusyWaitMs))
        return true;
    printError(notEnded());
    return false;
}

int QtServiceBase::exec()
{
    // A write to a pipe or socket whose reader has gone fails and is
    // dropped; it never ends the program. Inherited by the background start.
    std::signal(SIGPIPE, SIG_IGN);

    const char *program = argc_ > 0 && argv_[0] ? argv_[0] : "service";
    if (argc_ < 2)
        return startInBackground();

    const QString arg = QString::fromLocal8Bit(argv_[1]);
    if (isOption(arg, "-e", "-exec"))
        return runService();
    if (isOption(arg, "-h", "-help")) {
        std::printf(kUsageText, program);
        return kOk;
    }
    if (isOption(arg, "-i", "-install"))
        return installService();
    if (isOption(arg, "-u", "-uninstall"))
        return uninstallService();
    if (isOption(arg, "-v", "-version"))
        return printVersion();
    if (isOption(arg, "-t", "-terminate"))
        return sendToService(qtservice::kTerminate, true);
    if (isOption(arg, "-p", "-pause"))
        return sendToService(qtservice::kPause, false);
    if (isOption(arg, "-r", "-resume"))
        return sendToService(qtservice::kResume, false);
    if (isOption(arg, "-c", "-command")) {
        bool ok = false;
        const int code = argc_ > 2 ? QString::fromLocal8Bit(argv_[2]).toInt(&ok) : 0;
        if (!ok) {
            printError(QStringLiteral("-c needs a command code (a decimal number)."));
            return kUsage;
        }
        return sendToService(QByteArray(qtservice::kCommandPrefix) + QByteArray::number(code), false);
    }
    printError(QStringLiteral("Unknown option: %1").arg(arg));
    std::fprintf(stderr, kUsageText, program);
    return kUsage;
}

// ---- control socket, server side ----------------------------------------

QtServiceControl::QtServiceControl(QtServiceBase *service, int stopSignals)
    : service_(service), server_(new QLocalServer(this))
{
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &QtServiceControl::acceptClients);
    if (stopSignals < 0)
        return;
    auto *notifier = new QSocketNotifier(stopSignals, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this, notifier, stopSignals] {
        notifier->setEnabled(false);
        char drained[16];
        while (read(stopSignals, drained, sizeof drained) > 0) {
        }
        qtservice::stopSignalTaken();
        stopService();
    });
}

QtServiceControl::~QtServiceControl()
{
    server_->close();
}

bool QtServiceControl::listen(const QString &path, QString *error)
{
    // Checked first: listening replaces whatever file is at the path.
    if (qtservice::isRunning(path)) {
        *error = QStringLiteral("the service is already running");
        return false;
    }
    // The caller holds the service lock, so anything still there was left by
    // a run that ended without cleaning up.
    QLocalServer::removeServer(path);
    if (server_->listen(path))
        return true;
    *error = QStringLiteral("cannot listen on %1: %2").arg(path, server_->errorString());
    return false;
}

void QtServiceControl::acceptClients()
{
    while (QLocalSocket *client = server_->nextPendingConnection()) {
        if (!peerIsOwner(client->socketDescriptor())) {
            client->abort();
            client->deleteLater();
            continue;
        }
        connect(client, &QLocalSocket::readyRead, this, &QtServiceControl::readRequest);
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
    }
}

void QtServiceControl::readRequest()
{
    auto *client = qobject_cast<QLocalSocket *>(sender());
    if (!client)
        return;
    if (!client->canReadLine()) {
        if (client->bytesAvailable() > qtservice::kMaxRequestBytes)
            client->abort();
        return;
    }
    const QByteArray line = client->readLine(qtservice::kMaxRequestBytes + 1).trimmed();
    // A sender that has gone gave up waiting for a busy service, or was
    // interrupted, and told its user that nothing happens: so nothing does.
    // Asked right before acting; a sender that gives up in between still
    // has the request carried out.
    if (peerHasClosed(client->socketDescriptor())) {
        client->abort();
        return;
    }
    const bool terminate = line == qtservice::kTerminate;
    const QByteArray answer = handle(line);
    if (terminate && answer == "true") {
        // Stopped before saying so: nothing starts once the client knows.
        // The client then waits for the connection to close, which happens
        // when this object goes away at the end of the event loop.
        disconnect(client, nullptr, this, nullptr);
        stopService();
    }
    client->write(answer + '\n');
    client->flush();
}

void QtServiceControl::stopService()
{
    qtservice::markStopping();
    service_->stop();
    QCoreApplication::quit();
}

QByteArray QtServiceControl::handle(const QByteArray &request)
{
    const int flags = service_->serviceFlags();
    if (request == qtservice::kAlive)
        return "true";
    if (request == qtservice::kStatus) {
        QByteArray answer = "true";
        for (const QString &line : service_->statusLines())
            answer += '\t' + line.toUtf8().replace('\t', ' ').replace('\n', ' ');
        return answer;
    }
    if (request == qtservice::kTerminate)
        return (flags & QtServiceBase::CannotBeStopped) ? "false" : "true";
    if (request == qtservice::kPause || request == qtservice::kResume) {
        if (!(flags & QtServiceBase::CanBeSuspended))
            return "false";
        if (request == qtservice::kPause)
            service_->pause();
        else
            service_->resume();
        return "true";
    }
    if (request.startsWith(qtservice::kCommandPrefix)) {
        bool ok = false;
        const int code = request.mid(int(qstrlen(qtservice::kCommandPrefix))).toInt(&ok);
        if (!ok)
            return "false";
        service_->processCommand(code);
        return "true";
    }
    return "false";
}
