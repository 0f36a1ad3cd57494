#include "ui/framework/MessageBoxAnswers.h"

#include <utility>

namespace {
MessageBoxAnswerer& Answerer() {
    static MessageBoxAnswerer answerer;
    return answerer;
}
} // namespace

void SetMessageBoxAnswerer(MessageBoxAnswerer answerer) {
    Answerer() = std::move(answerer);
}

bool MessageBoxAnswererInstalled() {
    return static_cast<bool>(Answerer());
}

std::optional<QString> AnswerMessageBox(const MessageBoxShown& shown) {
    // A copy: the answerer may put the boxes back while it answers.
    const MessageBoxAnswerer answerer = Answerer();
    if (!answerer) {
        return std::nullopt;
    }
    return answerer(shown);
}
