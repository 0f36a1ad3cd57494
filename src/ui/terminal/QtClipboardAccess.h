// The terminal layer's clipboard on the system clipboard (QClipboard, text only).
#pragma once

#include "terminal/ClipboardAccess.h"

class QtClipboardAccess : public ClipboardAccess {
public:
    bool SetText(const std::u16string& text) override;
    bool GetText(std::u16string& text) override;
};
