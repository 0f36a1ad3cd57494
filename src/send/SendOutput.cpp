/*
 * Turns a finished exchange into the text for standard output, the text for standard error and an
 * exit status, and gathers output into blocks before writing it. The session's reply fields are
 * read as the exchange left them, so an exchange has to be described before the next one
 * overwrites them. Held text leaves only through a later write or a flush; no timer runs here.
 */
#include "send/SendOutput.h"

#include "send/SendExit.h"
#include "send/SendInput.h"
#include "serial/PortTypes.h"
#include "terminal/ExchangeLog.h"
#include "terminal/Framing.h"
#include "terminal/OperationLog.h"

#include <algorithm>

std::string RenderReplyLines(std::string replyText, std::string_view delimiter) {
    return RenderReplyText(std::move(replyText), delimiter) + "\n";
}

std::string ExchangeStatusLine(int status, int receivedLength, std::string_view comBuf) {
    if (status == StatusOverflow) {
        return OverflowLogText(receivedLength, comBuf);
    }
    return std::string(StatusLogText(status));
}

ExchangeOutput DescribeExchange(int status, const PortSession& session,
                                const SettingsRecord& settings, bool raw) {
    ExchangeOutput output{{}, {}, ExitStatusOfResponse(status)};
    if (status != StatusOk && status != StatusOverflow) {
        output.err = ExchangeStatusLine(status, session.receivedLength, settings.COM_BUF);
        if (output.err.empty()) {
            output.err = "Error: Communication Error";
        }
        output.err.push_back('\n');
        return output;
    }
    if (raw) {
        // The bytes the worker kept: all it read, or the first COM_BUF bytes of an overflow.
        const int kept = status == StatusOverflow ? LookupReceiveLimit(settings.COM_BUF).limit
                                                  : session.receivedLength + 1;
        // The received length is one less than the byte count: 4 means five bytes, and -1 means
        // none. The clamp keeps the size within the reply buffer.
        const int size = std::clamp(kept, 0, kReplyBufferSize - 1);
        output.out.assign(session.replyBuffer.data(), static_cast<size_t>(size));
    } else {
        output.out = RenderReplyLines(session.replyText, settings.DELIMITER);
    }
    if (status == StatusOverflow) {
        if (!raw) {
            // Marks the rendered reply as cut; raw output stays free of added bytes.
            output.out += "...\n";
        }
        output.err = ExchangeStatusLine(status, session.receivedLength, settings.COM_BUF) + "\n";
    }
    return output;
}

ReplyOutput::ReplyOutput(int fd, bool eachAtOnce, std::mutex* lock)
    : fd_(fd), eachAtOnce_(eachAtOnce), lock_(lock) {}

bool ReplyOutput::Write(std::string_view text, int64_t exchangeNs) {
    if (text.empty()) {
        return true;
    }
    // The clock starts with the first text put into an empty buffer and later text does not
    // restart it, so the age tested below is that of the oldest text.
    if (held_.empty()) {
        heldSinceNs_ = MonotonicNs();
    }
    held_.append(text);
    if (eachAtOnce_ || exchangeNs >= kHoldNs || held_.size() >= kBlockBytes ||
        MonotonicNs() - heldSinceNs_ >= kHoldNs) {
        return Flush();
    }
    return true;
}

bool ReplyOutput::Flush() {
    if (held_.empty()) {
        return true;
    }
    // Declared outside the branch so that the lock, if there is one, is held until the whole block
    // is written.
    std::unique_lock<std::mutex> guard;
    if (lock_ != nullptr) {
        guard = std::unique_lock<std::mutex>(*lock_);
    }
    const bool written = WriteAll(fd_, held_);
    held_.clear(); // text that could not be written is not tried again
    return written;
}
