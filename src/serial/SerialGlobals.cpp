/*
 * Defines the shared serial objects the header declares, each default-initialised at start-up.
 */
#include "SerialGlobals.h"

PortSession Session;
PortTexts PortDescriptions;
DiscoveryRoots PortRoots;
