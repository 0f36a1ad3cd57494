// SIGTERM, SIGHUP and SIGINT as events of the user-interface thread. The handler does nothing
// but write the signal's number into a pipe; a QSocketNotifier reads it in the event loop
// (the main one or the loop of a message box that runs), so the program ends from its own code,
// never from inside the handler.
#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

class TerminationSignals : public QObject {
    Q_OBJECT

public:
    // onSignal runs on the user-interface thread with the signal's number.
    explicit TerminationSignals(std::function<void(int)> onSignal, QObject* parent = nullptr);
    // Gives the three signals their default action back.
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // False when the pipe or a handler could not be set up (the signals then keep their
    // default action).
    bool Installed() const { return installed_; }

    // Ends the process by signal with its default action (after the program let go of what it
    // holds), so that the parent sees how it ended.
    [[noreturn]] static void EndBySignal(int signal);

private:
    void ReadSignals();

    std::function<void(int)> onSignal_;
    QSocketNotifier* notifier_ = nullptr;
    bool installed_ = false;
};
