// The application object: prepares the window system, runs the main window, and ends the
// program when the main window ends.
#pragma once

#include <QApplication>

#include <string>

class CVexalApp : public QApplication {
    Q_OBJECT

public:
    CVexalApp(int& argc, char** argv);
    ~CVexalApp() override;

    // Runs the main window for the command line until it ends. Returns 0 after a normal end and
    // 1 when start-up ended at one of its checks.
    int InitInstance(const std::string& commandLine);
};
