#include "ui/framework/CDialogBase.h"

#include "ui/framework/AppTick.h"
#include "ui/framework/CModelessWindow.h"
#include "ui/framework/KeyRepeat.h"
#include "ui/framework/WaitCursor.h"

#include <QAbstractEventDispatcher>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <algorithm>
#include <iterator>
#include <utility>

namespace {
// The window that owns each open flag: the one shown last with it.
std::map<bool*, const CDialogBase*>& FlagOwners() {
    static std::map<bool*, const CDialogBase*> owners;
    return owners;
}

// Enter, the keypad's Enter and Esc: the keys that end a window. For each, the window that
// received the first, non-repeated press of the key now held (none when it is up). A window acts
// only on such a press of its own: the repeats of a key held down from an earlier window, or of
// one whose release never came, alone never end a window or send a command.
constexpr int kDialogKeys[] = {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape};
QPointer<CDialogBase> DialogKeyOwners[std::size(kDialogKeys)];
// For each of those keys, its last release and the window that owned the press it ended: when a
// press with the release's event time follows, the two were a repeat, and the press stays with
// that window.
struct DialogKeyRelease {
    quint64 time = 0;
    QPointer<CDialogBase> owner;
};
DialogKeyRelease DialogKeyReleases[std::size(kDialogKeys)];

// The windows whose code runs, innermost last (RunningScope), and the window of the input event
// being handled, forgotten when the event loop next waits.
std::vector<QPointer<CDialogBase>>& RunningWindows() {
    static std::vector<QPointer<CDialogBase>> windows;
    return windows;
}
QPointer<CDialogBase> InputWindow;

void ForgetInputWindowWhenIdle() {
    static bool hooked = false;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (hooked || dispatcher == nullptr) {
        return;
    }
    hooked = true;
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock,
                     [] { InputWindow = nullptr; });
}

bool IsInputEvent(QEvent::Type type) {
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
           type == QEvent::MouseButtonDblClick || type == QEvent::KeyPress ||
           type == QEvent::KeyRelease || type == QEvent::ContextMenu;
}

int DialogKeySlot(int key) {
    for (std::size_t i = 0; i < std::size(kDialogKeys); ++i) {
        if (kDialogKeys[i] == key) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace

CDialogBase::CDialogBase(int widthDlu, int heightDlu, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setFont(DialogTemplateFont());
    units_ = MeasureBaseUnits(font());
    setFixedSize(DluToPixelsX(widthDlu, units_), DluToPixelsY(heightDlu, units_));
    // Key events reach the filter from every control of the window, including ones made later.
    qApp->installEventFilter(this);
    ForgetInputWindowWhenIdle();
}

CDialogBase::RunningScope::RunningScope(CDialogBase* window) : input_(InputWindow) {
    RunningWindows().emplace_back(window);
}

CDialogBase::RunningScope::~RunningScope() {
    RunningWindows().pop_back();
    // A nested loop run meanwhile forgot the input event's window; the handler of that event is
    // still the code that runs, so a box it opens next belongs to its window again.
    InputWindow = input_;
}

CDialogBase* CDialogBase::Running() {
    for (auto it = RunningWindows().rbegin(); it != RunningWindows().rend(); ++it) {
        if (!it->isNull()) {
            return it->data();
        }
    }
    return InputWindow.data();
}

void CDialogBase::ServeTimer(int id) {
    const RunningScope running(this);
    OnTimer(id);
}

CDialogBase::~CDialogBase() {
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeEventFilter(this);
    }
    AppTick::Leave(this);
    ReleaseOpenFlag();
}

void CDialogBase::ReleaseOpenFlag() {
    if (openFlag_ == nullptr) {
        return;
    }
    const auto owner = FlagOwners().find(openFlag_);
    if (owner != FlagOwners().end() && owner->second == this) {
        *openFlag_ = false;
        FlagOwners().erase(owner);
    }
    openFlag_ = nullptr;
}

int CDialogBase::DoModal() {
    // The modeless window this one is opened from stays until it has returned (its close waits).
    const CModelessWindow::HoldOpen hold(ModalOwner(this));
    const WaitCursorPause pause;
    if (int code = 0; AnswerWithoutShowing(code)) {
        return code;
    }
    setWindowModality(Qt::ApplicationModal);
    return exec();
}

void CDialogBase::ShowModeless(bool* openFlag) {
    modeless_ = true;
    setAttribute(Qt::WA_DeleteOnClose);
    ReleaseOpenFlag();
    openFlag_ = openFlag;
    if (openFlag_ != nullptr) {
        *openFlag_ = true;
        FlagOwners()[openFlag_] = this;
    }
    show();
}

void CDialogBase::EndDialog(int code) {
    done(code);
}

void CDialogBase::done(int code) {
    ending_ = true;
    QDialog::done(code);
    ending_ = false;
    if (modeless_) {
        // A modeless window lives until it is closed; its object goes with it.
        AppTick::Leave(this);
        ReleaseOpenFlag();
        deleteLater();
    }
}

void CDialogBase::accept() {
    OnOK();
}

void CDialogBase::reject() {
    OnCancel();
}

void CDialogBase::OnOK() {
    done(Accepted);
}

void CDialogBase::OnCancel() {
    done(Rejected);
}

void CDialogBase::OnCloseBox() {
    OnCancel();
}

void CDialogBase::closeEvent(QCloseEvent* event) {
    if (ending_ || !isVisible()) {
        event->accept();
        return;
    }
    // The window decides through OnCloseBox; it ends itself there when it wants to close.
    event->ignore();
    OnCloseBox();
}

void CDialogBase::setVisible(bool visible) {
    if (visible && !initialised_) {
        initialised_ = true;
        OnInitDialog();
    }
    QDialog::setVisible(visible);
}

void CDialogBase::SetTickTimer(int id) {
    const auto own = timers_.find(id);
    if (own != timers_.end()) {
        own->second->stop();
    }
    AppTick::Join(this, id);
}

void CDialogBase::SetTimer(int id, int intervalMs) {
    AppTick::Leave(this, id);
    QTimer*& timer = timers_[id];
    if (timer == nullptr) {
        timer = new QTimer(this);
        timer->setTimerType(Qt::PreciseTimer);
        connect(timer, &QTimer::timeout, this, [this, id] { OnTimer(id); });
    }
    timer->start(intervalMs);
}

void CDialogBase::KillTimer(int id) {
    AppTick::Leave(this, id);
    const auto found = timers_.find(id);
    if (found != timers_.end()) {
        found->second->stop();
    }
}

bool CDialogBase::TimerRunning(int id) const {
    if (AppTick::Joined(this, id)) {
        return true;
    }
    const auto found = timers_.find(id);
    return found != timers_.end() && found->second->isActive();
}

void CDialogBase::OnTimer(int) {}

void CDialogBase::SetTickSteps(std::vector<TickStep> steps) {
    steps_ = std::move(steps);
}

void CDialogBase::ServeTickSteps() {
    const QPointer<CDialogBase> alive(this);
    for (const TickStep& step : steps_) {
        if (step.request != nullptr && !*step.request) {
            continue;
        }
        if (step.ready && !step.ready()) {
            continue;
        }
        if (step.request != nullptr) {
            *step.request = false;
        }
        step.serve();
        if (alive.isNull() || !TimerRunning(kTickTimer)) {
            return;
        }
    }
}

int CDialogBase::TickStepsDue() const {
    int due = AppTick::kNotDue;
    for (const TickStep& step : steps_) {
        if (step.request != nullptr) {
            if (*step.request) {
                return 1;
            }
        } else if (!step.due) {
            return 1;
        } else {
            due = std::min(due, step.due());
        }
    }
    return due;
}

int CDialogBase::TicksUntilDue(int) const {
    return 1;
}

void CDialogBase::TicksSkipped(int, int) {}

QRect CDialogBase::DluRect(int x, int y, int width, int height) const {
    return DluRectToPixels(x, y, width, height, units_);
}

int CDialogBase::DluX(int dlu) const {
    return DluToPixelsX(dlu, units_);
}

int CDialogBase::DluY(int dlu) const {
    return DluToPixelsY(dlu, units_);
}

void CDialogBase::SwallowDialogKeys(bool enter, bool esc) {
    swallowEnter_ = enter;
    swallowEsc_ = esc;
}

bool CDialogBase::PreTranslateKey(QKeyEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    const int key = event->key();
    if (swallowEnter_ && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        return true;
    }
    return swallowEsc_ && key == Qt::Key_Escape;
}

void CDialogBase::FollowDialogKey(QObject* watched, const QKeyEvent* event) {
    const int slot = DialogKeySlot(event->key());
    if (slot < 0 || !watched->isWidgetType()) {
        return;
    }
    if (IsUnmarkedRepeatPress(event)) {
        // The release before it was a repeat as well: the press is still the one it ended.
        DialogKeyOwners[slot] = DialogKeyReleases[slot].owner;
        return;
    }
    if (IsKeyRepeat(event)) {
        return;
    }
    // Seen by every window's filter, wherever the key goes: a press belongs to its window, a
    // release anywhere ends the press.
    if (event->type() == QEvent::KeyPress) {
        DialogKeyOwners[slot] =
            qobject_cast<CDialogBase*>(static_cast<QWidget*>(watched)->window());
        return;
    }
    if (DialogKeyReleases[slot].time != event->timestamp() || event->timestamp() == 0) {
        DialogKeyReleases[slot] = {event->timestamp(), DialogKeyOwners[slot]};
    }
    DialogKeyOwners[slot] = nullptr;
}

bool CDialogBase::IsRepeatOfAnotherPress(const QKeyEvent* event) const {
    const int slot = DialogKeySlot(event->key());
    return slot >= 0 && event->type() == QEvent::KeyPress && IsKeyRepeat(event) &&
           DialogKeyOwners[slot] != this;
}

bool CDialogBase::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (IsInputEvent(type) && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this) {
        InputWindow = this;
    }
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
        FollowDialogKey(watched, static_cast<QKeyEvent*>(event));
    } else if (type == QEvent::WindowDeactivate && watched == this) {
        // A key this window saw pressed and that was let go elsewhere (a message box opened
        // over it took the release) must not count for it later.
        for (QPointer<CDialogBase>& owner : DialogKeyOwners) {
            if (owner == this) {
                owner = nullptr;
            }
        }
        for (DialogKeyRelease& release : DialogKeyReleases) {
            if (release.owner == this) {
                release.owner = nullptr;
            }
        }
    }
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease ||
        type == QEvent::ShortcutOverride) {
        if (watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == this) {
            return FilterKey(watched, static_cast<QKeyEvent*>(event));
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool CDialogBase::FilterKey(QObject* watched, QKeyEvent* event) {
    const int type = event->type();
    // A key event that a control leaves alone travels up to its parents; the window's filter
    // sees it at the first receiver only.
    const bool travelling = event == lastKeyEvent_ && type == lastKeyType_ &&
                            !lastKeyReceiver_.isNull() && watched != lastKeyReceiver_ &&
                            watched->isWidgetType() &&
                            static_cast<QWidget*>(watched)->isAncestorOf(
                                static_cast<QWidget*>(lastKeyReceiver_.data()));
    lastKeyEvent_ = event;
    lastKeyType_ = type;
    if (!travelling) {
        lastKeyReceiver_ = watched;
    }
    if (travelling || type == QEvent::ShortcutOverride) {
        return false;
    }
    if (IsRepeatOfAnotherPress(event)) {
        return true;
    }
    return PreTranslateKey(event);
}

QLabel* CDialogBase::AddStatic(const char* objectName, int x, int y, int width, int height,
                               const QString& text, Qt::Alignment align) {
    auto* label = new QLabel(this);
    label->setObjectName(QString::fromLatin1(objectName));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(align);
    label->setText(text);
    label->setGeometry(DluRect(x, y, width, height));
    return label;
}

QPushButton* CDialogBase::AddButton(const char* objectName, const QString& text, int x, int y,
                                    int width, int height, bool isDefault) {
    auto* button = new QPushButton(text, this);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setGeometry(DluRect(x, y, width, height));
    if (isDefault) {
        button->setDefault(true);
        button->setFocus();
    }
    return button;
}

QRadioButton* CDialogBase::AddRadio(const char* objectName, const QString& text, int x, int y,
                                    int width, int height, bool startsGroup) {
    auto* radio = new QRadioButton(text, this);
    radio->setObjectName(QString::fromLatin1(objectName));
    radio->setGeometry(DluRect(x, y, width, height));
    if (startsGroup || radioGroup_ == nullptr) {
        radioGroup_ = new QButtonGroup(this);
        radioGroup_->setExclusive(true);
    }
    radioGroup_->addButton(radio);
    return radio;
}

std::vector<QRadioButton*>
CDialogBase::AddChoiceGroup(std::span<const TemplateChoice> rows,
                            const std::function<void(std::string_view)>& onClick) {
    std::vector<QRadioButton*> radios;
    for (const TemplateChoice& row : rows) {
        QRadioButton* radio = AddRadio(row.objectName, QString::fromLatin1(row.label), row.x, row.y,
                                       row.width, row.height, radios.empty());
        const std::string_view value = row.value;
        connect(radio, &QRadioButton::clicked, this, [onClick, value] { onClick(value); });
        radios.push_back(radio);
    }
    return radios;
}

QCheckBox* CDialogBase::AddCheckBox(const char* objectName, const QString& text, int x, int y,
                                    int width, int height) {
    auto* box = new QCheckBox(text, this);
    box->setObjectName(QString::fromLatin1(objectName));
    box->setGeometry(DluRect(x, y, width, height));
    return box;
}

QComboBox* CDialogBase::AddDropList(const char* objectName, int x, int y, int width, int height,
                                    const QStringList& items, bool editable) {
    auto* list = new QComboBox(this);
    list->setObjectName(QString::fromLatin1(objectName));
    list->setEditable(editable);
    if (editable) {
        // What is typed stays in the field; it is not added to the list.
        list->setInsertPolicy(QComboBox::NoInsert);
    }
    list->addItems(items);
    const QRect place = DluRect(x, y, width, height);
    const int closedHeight = std::min(place.height(), list->sizeHint().height());
    list->setGeometry(place.x(), place.y(), place.width(), closedHeight);
    return list;
}

QLineEdit* CDialogBase::AddEdit(const char* objectName, int x, int y, int width, int height,
                                int maxLength) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::fromLatin1(objectName));
    edit->setGeometry(DluRect(x, y, width, height));
    if (maxLength > 0) {
        edit->setMaxLength(maxLength);
    }
    return edit;
}

QLabel* CDialogBase::AddPicture(const char* objectName, int x, int y, const QPixmap& bitmap) {
    auto* picture = new QLabel(this);
    picture->setObjectName(QString::fromLatin1(objectName));
    picture->setPixmap(bitmap);
    picture->setGeometry(DluX(x), DluY(y), bitmap.width(), bitmap.height());
    return picture;
}

void CDialogBase::WidenToText(QLabel* label) {
    const int needed = label->fontMetrics().horizontalAdvance(label->text()) + 2;
    const int room = width() - label->x();
    if (needed > label->width()) {
        label->resize(needed < room ? needed : room, label->height());
    }
}

void CDialogBase::PlaceControl(QWidget* control, int x, int y, int width, int height) {
    control->setGeometry(DluRect(x, y, width, height));
}
