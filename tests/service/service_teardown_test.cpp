// The end of a service's process: what its objects hand to deleteLater
// after the event loop has ended is deleted all the same. Its own main, so
// that the service makes the one application object, as cardgate's does.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QTimer>

#include "qtservice/qtservice.h"

namespace {

class TeardownService : public QtService<QCoreApplication> {
public:
    TeardownService(int argc, char **argv) : QtService(argc, argv, QStringLiteral("teardown")) {}
    void makeApplication(int &argc, char **argv) { createApplication(argc, argv); }

protected:
    bool start() override { return true; }
};

// As a connection that the last reply closes, once the loop has ended:
// left alone, nothing would delete it before the process ends.
TEST(ServiceTeardown, AnObjectHandedToDeleteLaterAfterTheLoopEndedGoesWithTheService)
{
    int argc = 1;
    char name[] = "teardown";
    char *argv[] = {name, nullptr};
    bool deleted = false;
    {
        TeardownService service(argc, argv);
        service.makeApplication(argc, argv);
        QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
        QCoreApplication::exec();
        auto *closed = new QObject;
        QObject::connect(closed, &QObject::destroyed, [&deleted] { deleted = true; });
        closed->deleteLater();
    }
    EXPECT_TRUE(deleted);
}

}  // namespace
