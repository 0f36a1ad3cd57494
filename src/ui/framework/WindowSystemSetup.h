// Choices about the window system made before the application object connects to it.
#pragma once

// On X11 Qt hands each repaint to the server through shared memory, and before it draws again
// over a region it handed over last it waits for the server to have read it: a round trip,
// with the main thread asleep on the reply, at every blink of the command line's cursor (which
// repaints the same cell each time). Copying the pixels over the connection instead needs no
// wait, and Vexal's repaints are small. A value the user set for QT_XCB_NO_MITSHM is kept.
void PrepareWindowSystem();
