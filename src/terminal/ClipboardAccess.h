// The clipboard as the terminal layer sees it: Unicode text only. The window layer fills it in
// (QClipboard); tests give their own.
#pragma once

#include <string>
#include <string_view>

class ClipboardAccess {
public:
    virtual ~ClipboardAccess() = default;

    // Replaces the clipboard's contents with `text`. False when the clipboard is not available.
    virtual bool SetText(const std::u16string& text) = 0;

    // The clipboard's text; false (and `text` empty) when there is none or the clipboard is not
    // available.
    virtual bool GetText(std::u16string& text) = 0;
};

// Latin-1 bytes to UTF-16 (byte n becomes U+00nn).
std::u16string Latin1ToUtf16(std::string_view text);
