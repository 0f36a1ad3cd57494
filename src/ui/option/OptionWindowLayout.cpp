#include "ui/option/OptionWindowLayout.h"

#include "ui/framework/CDialogBase.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QWidget>

#include <algorithm>

namespace {

// The width the control needs to show its whole text; 0 for a control that is left alone.
int NeededWidth(const QWidget* control) {
    if (const auto* label = qobject_cast<const QLabel*>(control)) {
        return label->text().isEmpty() ? 0
                                       : label->fontMetrics().horizontalAdvance(label->text()) + 2;
    }
    if (qobject_cast<const QCheckBox*>(control) != nullptr ||
        qobject_cast<const QRadioButton*>(control) != nullptr) {
        return control->sizeHint().width();
    }
    return 0;
}

bool SameRow(const QRect& a, const QRect& b) {
    return a.top() <= b.bottom() && b.top() <= a.bottom();
}

} // namespace

void FitControlsToText(CDialogBase* window) {
    const int textGap = window->DluX(kTextGapDlu);
    const QList<QWidget*> controls =
        window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* control : controls) {
        const int needed = NeededWidth(control);
        const QRect place = control->geometry();
        if (needed <= place.width()) {
            continue;
        }
        // A check box or radio button may reach its neighbour: its words must stay whole, and
        // the next one begins with its own box.
        const int gap = qobject_cast<const QLabel*>(control) != nullptr ? textGap : 1;
        int right = window->width();
        for (const QWidget* other : controls) {
            const QRect there = other->geometry();
            if (other != control && there.left() > place.left() && SameRow(place, there)) {
                right = std::min(right, there.left() - gap);
            }
        }
        const int width = std::min(needed, right - place.left());
        if (width > place.width()) {
            control->resize(width, place.height());
        }
    }
}
