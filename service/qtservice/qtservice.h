// Our own small service layer: the command line of a service program,
// running it in the background, reaching the running instance through a
// local control socket, and the registration of installed services.
//
// A service class derives from QtService<QCoreApplication>, sets its
// description and flags in its constructor and implements start(). main()
// constructs it and returns exec().
#ifndef QTSERVICE_H
#define QTSERVICE_H

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <atomic>

class QtServiceControl;

class QtServiceBase
{
public:
    enum ServiceFlag {
        Default = 0x00,
        CanBeSuspended = 0x01,
        CannotBeStopped = 0x02,
    };
    using ServiceFlags = int;

    QtServiceBase(int argc, char **argv, const QString &name);
    virtual ~QtServiceBase();

    QtServiceBase(const QtServiceBase &) = delete;
    QtServiceBase &operator=(const QtServiceBase &) = delete;

    QString serviceName() const;
    QString serviceDescription() const;
    void setServiceDescription(const QString &description);
    ServiceFlags serviceFlags() const;
    void setServiceFlags(ServiceFlags flags);

    // Runs what the command line asks and returns the process exit code.
    int exec();

    // The service of this process, or nullptr.
    static QtServiceBase *instance();
    // Set by a stop signal the moment it comes, before the event loop has
    // acted on it; a worker asks it before it takes on more work.
    static const std::atomic<bool> &stopSignalled();

    // The running service's own messages, one line each: Information on
    // standard output, Error on standard error. Written only as far as the
    // output takes them at once, so that output nobody reads never holds
    // the service up; the rest is dropped, as a write to a closed pipe is,
    // and the line ended before the next message.
    // Qt's own messages (qDebug, qWarning ...) go the same way.
    enum MessageType { Information, Error };
    static void logMessage(const QString &message, MessageType type = Information);

protected:
    // Starts serving; false when the service cannot work, after saying why
    // on standard error. The process then ends with a failure code.
    virtual bool start() = 0;
    virtual void stop() {}
    virtual void pause() {}
    virtual void resume() {}
    virtual void processCommand(int code) { (void)code; }
    // What `-v` prints about the service's own state, one line each; asked
    // of the running service, or of this process when none runs.
    virtual QStringList statusLines() const { return {}; }
    virtual void createApplication(int &argc, char **argv) = 0;
    virtual int executeApplication() = 0;

private:
    friend class QtServiceControl;

    int runService();
    int startInBackground();
    int installService();
    int uninstallService();
    int printVersion();
    int sendToService(const QByteArray &request, bool waitForExit);
    // Waits for a service that stops to end, saying so; false, having said
    // so, when it is still there after the longest a stop may take.
    bool awaitStop();
    QString notEnded() const;

    int argc_;
    char **argv_;
    QString name_;
    QString description_;
    ServiceFlags flags_ = Default;
};

template <typename Application>
class QtService : public QtServiceBase
{
public:
    QtService(int argc, char **argv, const QString &name)
        : QtServiceBase(argc, argv, name) {}
    ~QtService() override
    {
        // Objects handed to deleteLater once the event loop had ended (a
        // connection closed as the last replies went out) go now, while
        // the application that holds them is still there; no loop runs to
        // delete them later.
        if (app_)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete app_;
    }

protected:
    Application *application() const { return app_; }

    void createApplication(int &argc, char **argv) override
    {
        app_ = new Application(argc, argv);
    }

    int executeApplication() override { return Application::exec(); }

private:
    Application *app_ = nullptr;
};

#endif
