/*
 * Turns a DPI into a whole scaling percentage, 120 into 125 for example, and tests it against a
 * fixed list, which 0 fails.
 */
#include "app/DisplayChecks.h"

#include <algorithm>
#include <array>

namespace {
constexpr std::array<int, 4> kAcceptedScales = {100, 125, 150, 175};
}

int ScalePercentFromDpi(double dpi) {
    if (dpi <= 0.0) {
        return 0;
    }
    return static_cast<int>(dpi / 96.0 * 100.0 + 0.5);
}

bool IsAcceptedScalePercent(int percent) {
    return std::find(kAcceptedScales.begin(), kAcceptedScales.end(), percent) !=
           kAcceptedScales.end();
}
