// Vexal: a desktop terminal for one serial port.
#include "app/CVexalApp.h"
#include "app/StartupArgs.h"

int main(int argc, char** argv) {
    // The command line as one text, taken before Qt removes the options it knows.
    const std::string commandLine = RebuildCommandLine(argc, argv);
    CVexalApp app(argc, argv);
    return app.InitInstance(commandLine);
}
