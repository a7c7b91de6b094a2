#include <gtest/gtest.h>

#include <QCoreApplication>

// The real dispatch runs on the application object's event loop, which lives
// on this thread for the whole run.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
