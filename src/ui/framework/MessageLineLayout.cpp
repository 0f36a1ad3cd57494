/*
 * Arranges three labels by whether the middle one has text, so the texts must be set before the
 * call.
 */
#include "ui/framework/MessageLineLayout.h"

#include <QLabel>

void ApplyMessageLineLayout(QLabel* upper, QLabel* middle, QLabel* lower, int upperY, int lowerY) {
    if (!middle->text().isEmpty()) {
        upper->setGeometry(middle->x(), 0, middle->width(), middle->height());
        lower->move(lower->x(), 0);
        return;
    }
    middle->move(middle->x(), 0);
    upper->move(upper->x(), upperY);
    lower->move(lower->x(), lowerY);
}
