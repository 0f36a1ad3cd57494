// The base of every Vexal window: a dialog laid out from template coordinates in dialog units,
// run modally (DoModal) or modeless (ShowModeless, deleted when closed), with numbered timers
// (the 100 ms window ticks all served from the one application tick, SetTickTimer),
// a key filter that sees key events before the window does, and the initialisation hook that
// runs once before the window first appears.
#pragma once

#include "ui/framework/AppTick.h"
#include "ui/framework/DialogUnits.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <span>
#include <string_view>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPixmap;
class QPushButton;
class QRadioButton;
class QTimer;

// A radio button or check box of a template and the setting value it stands for.
struct TemplateChoice {
    const char* objectName;
    const char* label;
    int x, y, width, height;
    const char* value;
};

class CDialogBase : public QDialog {
    Q_OBJECT

public:
    // The interval of every window's own timer.
    static constexpr int kTickIntervalMs = AppTick::kIntervalMs;
    // The timer of the window's table of tick steps (SetTickSteps).
    static constexpr int kTickTimer = 1;

    // One step of a window's tick. A step with a request flag runs when the flag is raised and
    // lowers it first; a step without one runs on every tick unless it says when it has work.
    struct TickStep {
        // The request the step serves (lowered before it runs); nullptr: runs on every tick.
        bool* request = nullptr;
        std::function<void()> serve;
        // When given and false, the step waits for a later tick with its request still raised.
        std::function<bool()> ready = {};
        // For a step without a request: ticks until it has work (as TicksUntilDue). Without it
        // the step has work on every tick. A step whose work follows input alone says
        // AppTick::kNotDue: input wakes the tick by itself.
        std::function<int()> due = {};
    };

    // widthDlu x heightDlu is the template's client size in dialog units. Without an owner the
    // window is a top-level of its own (a modal one blocks the whole application).
    CDialogBase(int widthDlu, int heightDlu, QWidget* owner = nullptr);
    // Lowers the open flag given to ShowModeless, unless a newer window took it over.
    ~CDialogBase() override;

    // Runs the window modally: OnInitDialog, then a nested event loop until EndDialog, OnOK or
    // OnCancel. Timers of the other windows keep running meanwhile. A wait cursor in force is
    // paused while the window waits. Callers read the result fields of the window, not the code.
    int DoModal();
    // Shows the window modeless. The object deletes itself when the window closes. When openFlag
    // is given, the window owns it: it is raised now and lowered when the window ends (Esc, the
    // close box, EndDialog) or its object is destroyed, whichever comes first. A window shown
    // later with the same flag takes it over; the older one then leaves it alone.
    void ShowModeless(bool* openFlag = nullptr);
    // Lowers the open flag now and gives it up (the window is on its way out; another window of
    // the kind may open before this one has gone).
    void ReleaseOpenFlag();
    // True from construction until the window is gone when shown modeless.
    bool IsModeless() const { return modeless_; }

    // Ends a modal run (or hides and deletes a modeless window) with code.
    void EndDialog(int code);

    // Timers by identifier; a second SetTimer with the same identifier restarts it with the new
    // interval. Ticks arrive through OnTimer on the user-interface thread.
    void SetTimer(int id, int intervalMs);
    // Timer id ticking every kTickIntervalMs from the application tick (AppTick.h), which serves
    // the ticks of all windows at once; KillTimer stops it as any other.
    void SetTickTimer(int id);
    void KillTimer(int id);
    bool TimerRunning(int id) const;
    // One tick of timer id, as the application tick delivers it; the window counts as running
    // meanwhile (Running).
    void ServeTimer(int id);

    // Marks window as the one whose code runs, for the span of the scope: a modal window opened
    // meanwhile belongs to it. Scopes nest; the innermost counts.
    class RunningScope {
    public:
        explicit RunningScope(CDialogBase* window);
        ~RunningScope();
        RunningScope(const RunningScope&) = delete;
        RunningScope& operator=(const RunningScope&) = delete;

    private:
        QPointer<CDialogBase> input_;
    };
    // The window whose code runs now: the innermost RunningScope (a tick being served, a span a
    // window marked), else the window that the input event being handled went to (a click or a
    // key), else none.
    static CDialogBase* Running();
    // How many ticks from the last one until tick timer id has work: 1 the next tick, n a later
    // one, AppTick::kNotDue none until something wakes the tick (AppTick.h). The default is
    // every tick.
    virtual int TicksUntilDue(int id) const;
    // count ticks of timer id went by unserved, as TicksUntilDue allowed; called before the
    // next tick is served.
    virtual void TicksSkipped(int id, int count);

    // Conversion with this window's base units.
    const DialogBaseUnits& BaseUnits() const { return units_; }
    QRect DluRect(int x, int y, int width, int height) const;
    int DluX(int dlu) const;
    int DluY(int dlu) const;

    // Swallowing of Enter and Esc key presses by the default PreTranslateKey: most windows do not
    // close by keyboard.
    void SwallowDialogKeys(bool enter, bool esc);

protected:
    // The steps of the tick timer kTickTimer in their order; replaces any earlier table.
    void SetTickSteps(std::vector<TickStep> steps);
    // Serves the table once, in its order; a step that ended the window or stopped its tick
    // timer ends the round.
    void ServeTickSteps();
    // The nearest step of the table with work: 1 while a request of the table is raised or a
    // step without due runs on every tick, else the least due (AppTick::kNotDue: none).
    int TickStepsDue() const;

    // Runs once, just before the window first becomes visible: the place to fill controls, start
    // timers and position the window. Controls already stand at their template places.
    virtual void OnInitDialog() {}
    // Asked by DoModal first: a window that can be answered in place of being shown (the seam of
    // MessageBoxAnswers.h) does so, sets the code its run would return and says true.
    virtual bool AnswerWithoutShowing(int& /*code*/) { return false; }
    // A tick of timer id.
    virtual void OnTimer(int id);
    // Sees every key press and release meant for this window or any of its controls, before they
    // do; the text of a press is its character. Returning true swallows the event. Repeats of an
    // Enter or Esc whose first press went to another window (or before this one opened) are
    // swallowed before they come here.
    virtual bool PreTranslateKey(QKeyEvent* event);
    // The default button or Enter: ends the modal run with Accepted.
    virtual void OnOK();
    // Esc (and, by default, the close box): ends the modal run with Rejected.
    virtual void OnCancel();
    // The close box (or the window manager's close): calls OnCancel.
    virtual void OnCloseBox();

    // Controls at template places. objectName is what tests find the control by.
    QLabel* AddStatic(const char* objectName, int x, int y, int width, int height,
                      const QString& text = {}, Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop);
    QPushButton* AddButton(const char* objectName, const QString& text, int x, int y, int width,
                           int height, bool isDefault = false);
    // A radio button. Radio buttons form exclusive groups in the order they are added: one made
    // with startsGroup begins a new group, the ones after it join that group (the first radio
    // button of a window always begins one; radio->group() is its group). None is checked until
    // the window checks one.
    QRadioButton* AddRadio(const char* objectName, const QString& text, int x, int y, int width,
                           int height, bool startsGroup = false);
    // The radio buttons of rows as a new exclusive group, in their order; a click on one calls
    // onClick with its value.
    std::vector<QRadioButton*> AddChoiceGroup(std::span<const TemplateChoice> rows,
                                              const std::function<void(std::string_view)>& onClick);
    QCheckBox* AddCheckBox(const char* objectName, const QString& text, int x, int y, int width,
                           int height);
    // A drop-down list of items; with editable, the list has an edit field in which any text may
    // be typed as well. As in a template, height is that of the dropped list; the closed box
    // takes the height of one line.
    QComboBox* AddDropList(const char* objectName, int x, int y, int width, int height,
                           const QStringList& items = {}, bool editable = false);
    // A single-line edit field; maxLength 0 leaves the length open.
    QLineEdit* AddEdit(const char* objectName, int x, int y, int width, int height,
                       int maxLength = 0);
    // A picture control: the bitmap unscaled with its top-left corner at the template's x, y.
    QLabel* AddPicture(const char* objectName, int x, int y, const QPixmap& bitmap);
    // Widens a text control whose text is longer than its template width (the template was made
    // for a narrower font), up to the right edge of the client area; never narrows it.
    void WidenToText(QLabel* label);
    // Moves an existing control to a template rectangle.
    void PlaceControl(QWidget* control, int x, int y, int width, int height);

    // QDialog hooks mapped onto the handlers above.
    void accept() override;
    void reject() override;
    void done(int code) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

public:
    void setVisible(bool visible) override;

private:
    bool FilterKey(QObject* watched, QKeyEvent* event);
    // Enter and Esc count for a window only as a press whose first, non-repeated event it got.
    static void FollowDialogKey(QObject* watched, const QKeyEvent* event);
    bool IsRepeatOfAnotherPress(const QKeyEvent* event) const;

    DialogBaseUnits units_;
    std::map<int, QTimer*> timers_;
    std::vector<TickStep> steps_;
    // The group that the next radio button joins.
    QButtonGroup* radioGroup_ = nullptr;
    bool* openFlag_ = nullptr;
    bool modeless_ = false;
    bool initialised_ = false;
    bool ending_ = false;
    bool swallowEnter_ = false;
    bool swallowEsc_ = false;
    // The last key event handed to PreTranslateKey, so one event travelling up from a control to
    // the window is seen once.
    const QEvent* lastKeyEvent_ = nullptr;
    QPointer<QObject> lastKeyReceiver_;
    int lastKeyType_ = 0;
};
