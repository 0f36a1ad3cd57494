// Entry of the window tests of ui_tests and app_tests: one QApplication on the offscreen
// platform for every test.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>

#if defined(__SANITIZE_THREAD__)
// Qt's own threads (the file dialog's file information gatherer) synchronise through Qt code that
// is not built for ThreadSanitizer, so their work shows as races that are none. Races within
// Qt Core are let pass; no thread of ours calls Qt (the serial and terminal layers are Qt-free),
// so a race in our code is still reported.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libQt6Core.so\n";
}
#endif

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
