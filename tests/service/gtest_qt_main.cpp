// GoogleTest entry point with a QCoreApplication, so tests can run Qt event
// loops (queued signals, sockets, processes).
#include <QCoreApplication>
#include <gtest/gtest.h>

#include <csignal>

int main(int argc, char **argv)
{
    // What the tests start inherits these; a run from a shell's background
    // job would hand every service Ctrl-C ignored.
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        std::signal(sig, SIG_DFL);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
