// The display checks of start-up: the scaling rule.
#pragma once

// Scaling in percent from a window's DPI: dpi / 96 * 100, rounded by adding 0.5 and truncating.
// 0 when there is no window (dpi 0 or less).
int ScalePercentFromDpi(double dpi);

// Only 100, 125, 150 and 175 % are accepted.
bool IsAcceptedScalePercent(int percent);
