#pragma once

// One offscreen QApplication per test executable of the application's Qt
// areas. Put QUORLAT_QT_TEST_APPLICATION; in exactly one test file.

#include <gtest/gtest.h>
#include <QApplication>
#include <cstdlib>
#include <memory>

namespace TestSupport {

class QtTestApplication : public ::testing::Environment {
public:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "quorlat-tests";
        static char* argv[] = {name, nullptr};
        application = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { application.reset(); }

private:
    std::unique_ptr<QApplication> application;
};

}  // namespace TestSupport

#define QUORLAT_QT_TEST_APPLICATION                                                  \
    [[maybe_unused]] static ::testing::Environment* const quorlatQtTestApplication = \
        ::testing::AddGlobalTestEnvironment(new TestSupport::QtTestApplication)
