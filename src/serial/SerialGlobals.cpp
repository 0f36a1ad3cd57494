/*
 * Holds the single definitions behind the serial layer's process-wide objects.
 */
#include "serial/SerialGlobals.h"

PortSession Session;
PortTexts PortDescriptions;
DiscoveryRoots PortRoots;
