// Entry of the monitor's window tests: one QApplication on the offscreen platform for every test.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>

#if defined(__SANITIZE_THREAD__)
// Qt is not built for ThreadSanitizer: the pooled threads Qt Gui paints with and the file dialog's
// file information gatherer synchronise through Qt code the sanitizer cannot see, so their work
// shows as races that are none. Races within those two Qt libraries are let pass. No thread of
// the monitor calls Qt (the poller, the subscription and the log reader are Qt-free), so a race
// in our code is still reported.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libQt6Core.so\n"
           "race:libQt6Gui.so\n";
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
