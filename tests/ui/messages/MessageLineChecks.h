// Checks of the three-line message layout, shared by the tests of the message windows.
#pragma once

#include "UiTestSupport.h"

#include <QRect>

struct SeenMessageLines {
    SeenLine upper;
    SeenLine middle;
    SeenLine lower;
};

inline SeenMessageLines ReadMessageLines(const SeenModal& seen) {
    return {seen.Line(QStringLiteral("upperLine")), seen.Line(QStringLiteral("middleLine")),
            seen.Line(QStringLiteral("lowerLine"))};
}

// One-line form: the middle line at its template place with its text, the empty upper line at
// y = 0 with the middle line's x and size, the empty lower line at y = 0.
inline void ExpectOneLineForm(const SeenModal& seen, const QRect& middleTemplate,
                              const QString& text) {
    const auto [upper, middle, lower] = ReadMessageLines(seen);
    EXPECT_EQ(middle.text, text);
    EXPECT_EQ(middle.geometry, middleTemplate);
    EXPECT_EQ(upper.geometry,
              QRect(middleTemplate.x(), 0, middleTemplate.width(), middleTemplate.height()));
    EXPECT_EQ(lower.geometry.y(), 0);
    EXPECT_TRUE(upper.text.isEmpty());
    EXPECT_TRUE(lower.text.isEmpty());
}

// Two-line form: the second text on the upper line at upperY, the third on the lower line at
// lowerY, the empty middle line at y = 0.
inline void ExpectTwoLineForm(const SeenModal& seen, int upperY, int lowerY, const QString& second,
                              const QString& third) {
    const auto [upper, middle, lower] = ReadMessageLines(seen);
    EXPECT_EQ(upper.text, second);
    EXPECT_EQ(lower.text, third);
    EXPECT_TRUE(middle.text.isEmpty());
    EXPECT_EQ(upper.geometry.y(), upperY);
    EXPECT_EQ(lower.geometry.y(), lowerY);
    EXPECT_EQ(middle.geometry.y(), 0);
}
