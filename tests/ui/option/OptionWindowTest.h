// The frame of the option window tests: a settings file of its own in a temporary folder holding
// CurrentSettings, fresh shared state, the window under test driven like a user, and on demand
// the terminal screen and devsim as the port.
#pragma once

#include "ScreenTestDevice.h"
#include "TempFolder.h"
#include "UiTestSupport.h"
#include "serial/SerialGlobals.h"
#include "settings/SettingsGlobals.h"
#include "settings/SettingsRecord.h"
#include "settings/SettingsStore.h"
#include "state/NoticeFlags.h"
#include "ui/messages/SettingsWriteReport.h"
#include "ui/terminal/CTerminalScreen.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <initializer_list>
#include <span>
#include <string>

// A control of a template: its object name, its text and its place in dialog units.
struct TemplateControl {
    const char* objectName;
    const char* text;
    int x, y, width, height;
};

class OptionWindowTest : public UiTest, protected WindowDriver {
protected:
    void SetUp() override {
        UiTest::SetUp();
        ResetScreenTestState();
        ResetSettingsWriteReport();
        SettingsFilePath = temp_.file("Vexal.ini");
        ASSERT_TRUE(WriteDefaultSettingsFile(SettingsFilePath));
        ASSERT_TRUE(SaveSettingsRecord(SettingsFilePath, CurrentSettings));
    }

    void TearDown() override {
        for (QPointer<QWidget>* window : {&window_, &screen_}) {
            if (!window->isNull()) {
                (*window)->close();
            }
        }
        device_.Stop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ResetSettingsWriteReport();
        SettingsFilePath.clear();
        UiTest::TearDown();
    }

    // Opens the window under test as its opener does (new, ShowModeless with its open flag).
    template <class W> W* OpenWindow(bool* openFlag) {
        auto* window = new W;
        window_ = window;
        window->ShowModeless(openFlag);
        Drive(window);
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        return window;
    }

    // The terminal screen on CurrentSettings and Session; the window under test stays the one
    // driven.
    CTerminalScreen* OpenScreen() {
        auto* screen = new CTerminalScreen(CurrentSettings, Session);
        screen_ = screen;
        screen->ShowModeless(&TerminalScreenOpen);
        return screen;
    }
    CTerminalScreen* Screen() const { return qobject_cast<CTerminalScreen*>(screen_.data()); }

    // devsim connected as the port (COM7).
    bool ConnectDevice() {
        if (!device_.Start() || !device_.Connect()) {
            ADD_FAILURE() << device_.Error().toStdString();
            return false;
        }
        return true;
    }

    // The value of key ("DELIMITER=") in the settings file on disk.
    std::string Stored(const char* key) const {
        std::string value;
        EXPECT_TRUE(ReadSettingValue(SettingsFilePath, key, value)) << key;
        return value;
    }
    // Sets a value both in CurrentSettings and in the file, as a loaded configuration would.
    void Hold(std::string SettingsRecord::*field, const std::string& value) const {
        CurrentSettings.*field = value;
        ASSERT_TRUE(UpdateSettingKey(SettingsFilePath, SettingKeyOf(field), value));
    }

    bool Checked(const char* name) const {
        auto* button = Find<QAbstractButton>(QString::fromLatin1(name));
        return button != nullptr && button->isChecked();
    }
    QString Text(const char* name) const {
        QWidget* control = Find<QWidget>(QString::fromLatin1(name));
        if (auto* label = qobject_cast<QLabel*>(control)) {
            return label->text();
        }
        if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            return button->text();
        }
        return {};
    }

    // Each control shows its text at its template place; a text, check box or choice may have
    // grown to its text (up to the next control), a push button stands exactly as in the template.
    void ExpectTemplatePlaces(const CDialogBase& window,
                              std::span<const TemplateControl> controls) const {
        for (const TemplateControl& c : controls) {
            SCOPED_TRACE(c.objectName);
            EXPECT_EQ(Text(c.objectName), QString::fromLatin1(c.text));
            QWidget* control = Find<QWidget>(QString::fromLatin1(c.objectName));
            ASSERT_NE(control, nullptr);
            const QRect place = control->geometry();
            const QRect wanted = window.DluRect(c.x, c.y, c.width, c.height);
            if (qobject_cast<QPushButton*>(control) != nullptr) {
                EXPECT_EQ(place, wanted);
                continue;
            }
            EXPECT_EQ(place.topLeft(), wanted.topLeft());
            EXPECT_EQ(place.height(), wanted.height());
            EXPECT_GE(place.width(), wanted.width());
        }
    }

    TempFolder temp_;
    QPointer<QWidget> window_;
    QPointer<QWidget> screen_;
    ScreenTestDevice device_;
};

// A text control and the control to its right, with the template's right end of the text and
// left end of the control in dialog units.
struct TextGap {
    const char* text;
    const char* next;
    int textRightDlu;
    int nextLeftDlu;
};

// A widened text control still ends 6 dialog units before the control to its right, or where
// the template ends it when the template leaves less.
inline void ExpectTextGaps(const CDialogBase& window, std::initializer_list<TextGap> gaps) {
    for (const TextGap& g : gaps) {
        SCOPED_TRACE(g.text);
        const QWidget* label = window.findChild<QWidget*>(QString::fromLatin1(g.text));
        const QWidget* after = window.findChild<QWidget*>(QString::fromLatin1(g.next));
        ASSERT_NE(label, nullptr);
        ASSERT_NE(after, nullptr);
        const int wanted =
            std::min(window.DluX(6), window.DluX(g.nextLeftDlu) - window.DluX(g.textRightDlu));
        EXPECT_GE(after->x() - (label->x() + label->width()), wanted);
    }
}

// Object names of the text controls, check boxes and radio buttons of window that cut off
// their text. A dash leader ("Max Command Length  -----") may lose dashes, not words.
inline QStringList ClippedControls(QWidget* window) {
    QStringList clipped;
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        QString words = label->text();
        while (words.endsWith(u'-') || words.endsWith(u' ')) {
            words.chop(1);
        }
        if (label->fontMetrics().horizontalAdvance(words) > label->width()) {
            clipped << label->objectName();
        }
    }
    for (const QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (qobject_cast<const QPushButton*>(button) == nullptr &&
            button->sizeHint().width() > button->width()) {
            clipped << button->objectName();
        }
    }
    return clipped;
}
