/*
 * Defines the shared process-wide values, which start empty, zero or false.
 */
#include "state/AppState.h"

std::string CurrentConfigPath;
int DisplayScalePercent = 0;
int ScreenWidth = 0;
int ScreenHeight = 0;
bool TooManyPorts = false;
