#include <gtest/gtest.h>

#include <QCoreApplication>

// The connection's events reach the main thread through the real dispatch, on this
// application object's event loop.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
