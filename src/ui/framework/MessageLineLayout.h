// The line layout shared by the message windows with three text lines.
#pragma once

class QLabel;

// Applied after the texts are in their controls. One-line form (middle text not empty): the
// middle line stays; the empty upper and lower lines go to y = 0, the upper one taking the middle
// line's x and size. Two-line form (middle text empty): the middle line goes to y = 0, the upper
// line to upperY and the lower line to lowerY (pixels from the top of the client area). x and
// size stay unless said.
void ApplyMessageLineLayout(QLabel* upper, QLabel* middle, QLabel* lower, int upperY, int lowerY);
