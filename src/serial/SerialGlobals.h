// Process-wide state of the serial layer.
#pragma once

#include "serial/PortDiscovery.h"
#include "serial/PortSession.h"

// The program's one port session.
extern PortSession Session;
// Descriptions of the discovered ports, entry i describing Session.portNames[i].
extern PortTexts PortDescriptions;
// The roots discovery and OpenPort use. Start-up sets portTablePath to the settings folder
// + "ports.conf"; sysRoot and devRoot stay "/sys" and "/dev" outside tests.
extern DiscoveryRoots PortRoots;
