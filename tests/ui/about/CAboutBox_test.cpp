/*
 * Puts the about box through real modal runs and checks its link, its texts and look, and the ways
 * to close it. Each test arms its answer before DoModal, because that call returns only when the
 * box has closed; the answer acts from inside the modal run and keeps what it saw for the checks
 * that follow. Meanwhile the fixture sends http and https addresses to a catcher in memory, so a
 * click on the link becomes a list entry and starts no browser.
 */
#include "ui/about/CAboutBox.h"

#include "UiTestSupport.h"

#include "ui/about/ProductTexts.h"

#include <QDesktopServices>
#include <QLabel>
#include <QUrl>

namespace {

// Receives the addresses the about box asks the desktop to open.
class UrlCatcher : public QObject {
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    // QDesktopServices finds this slot by the string "open" given in SetUp, so renaming it
    // compiles but breaks the delivery.
    void open(const QUrl& url) { opened << url; }
};

} // namespace

class CAboutBoxTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher_, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher_, "open");
    }
    void TearDown() override {
        // The handlers are registered for the whole process and point at catcher_, so they must go
        // before the fixture is destroyed.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        UiTest::TearDown();
    }
    UrlCatcher catcher_;
};

TEST_F(CAboutBoxTest, EveryClickOnTheLinkOpensTheMakersSiteAndTheBoxStaysOpen) {
    CAboutBox box;
    // The answer fails the test when the box is gone before OK is pressed.
    ModalAnswer answer({ModalAction::Click(QStringLiteral("webLink")),
                        ModalAction::Click(QStringLiteral("webLink")),
                        ModalAction::Button(QStringLiteral("okButton"))});
    box.DoModal();
    EXPECT_TRUE(answer.Answered());
    // ASSERT ends the test here on a shorter list, which keeps the two index reads below within
    // bounds.
    ASSERT_EQ(catcher_.opened.size(), 2);
    EXPECT_EQ(catcher_.opened[0], QUrl(QString::fromLatin1(kMakerSiteUrl)));
    EXPECT_EQ(catcher_.opened[1], QUrl(QString::fromLatin1(kMakerSiteUrl)));
}

TEST_F(CAboutBoxTest, CentredWithCaptionTextsBoldNameAndABlueUnderlinedLink) {
    CAboutBox box;
    QFont nameFont;
    QFont linkFont;
    QColor linkColour;
    Qt::CursorShape linkCursor = Qt::ArrowCursor;
    QStringList clipped;
    ModalAnswer answer({ModalAction::Key(Qt::Key_Return)});
    // Runs while the box is still open, before Return is sent. Fonts, colour and cursor are copied
    // out here because SeenModal records none of them.
    answer.SetOnSeen([&](QWidget* window) {
        SaveShot(window, QStringLiteral("CAboutBox"));
        auto* link = window->findChild<QLabel*>(QStringLiteral("webLink"));
        nameFont = window->findChild<QLabel*>(QStringLiteral("nameLine"))->font();
        linkFont = link->font();
        linkColour = link->palette().color(QPalette::WindowText);
        linkCursor = link->cursor().shape();
        clipped = ClippedLines(window);
    });
    box.DoModal();
    const SeenModal& seen = answer.Seen();
    EXPECT_EQ(seen.caption, QStringLiteral("About  Vexal - Serial Port Terminal "));
    EXPECT_EQ(seen.Line(QStringLiteral("nameLine")).text, QStringLiteral("Vexal  (Ver. 1.00)"));
    EXPECT_EQ(seen.Line(QStringLiteral("tagLine")).text,
              QStringLiteral("Simple and high performance"));
    EXPECT_EQ(seen.Line(QStringLiteral("descriptionLine")).text,
              QStringLiteral("Serial Port Terminal"));
    EXPECT_EQ(seen.Line(QStringLiteral("buildLine")).text, QStringLiteral("Build 2026-01-15"));
    EXPECT_EQ(seen.Line(QStringLiteral("makerLine")).text,
              QStringLiteral("BELMORIS QUADREL CO.,LTD."));
    EXPECT_EQ(seen.Line(QStringLiteral("webLink")).text, QString::fromLatin1(kMakerSiteText));
    EXPECT_TRUE(seen.Line(QStringLiteral("spareLine")).text.isEmpty());
    EXPECT_EQ(nameFont.weight(), QFont::Bold);
    EXPECT_TRUE(linkFont.underline());
    EXPECT_EQ(linkColour, QColor(0, 0, 255));
    EXPECT_EQ(linkCursor, Qt::PointingHandCursor);
    EXPECT_EQ(seen.defaultButton, QStringLiteral("okButton"));
    EXPECT_EQ(seen.client, box.DluRect(0, 0, 249, 94).size());
    EXPECT_EQ(seen.frame.topLeft(), CentredBeforeShown(seen));
    EXPECT_TRUE(clipped.isEmpty()) << clipped.join(QStringLiteral(", ")).toStdString();
    // Showing the box and closing it with Return must not count as a click on the link.
    EXPECT_TRUE(catcher_.opened.isEmpty());
}

TEST_F(CAboutBoxTest, OkEscAndTheCloseBoxEndIt) {
    const struct {
        const char* name;
        ModalAction action;
    } cases[] = {
        {"OK", ModalAction::Button(QStringLiteral("okButton"))},
        {"Esc", ModalAction::Key(Qt::Key_Escape)},
        {"close box", ModalAction::CloseBox()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CAboutBox box;
        // AnswerWhile fails by itself when no window was answered, so the check below only has to
        // confirm that the box has gone.
        AnswerWhile([&] { box.DoModal(); }, {c.action});
        EXPECT_FALSE(box.isVisible());
    }
}

#include "CAboutBox_test.moc"
