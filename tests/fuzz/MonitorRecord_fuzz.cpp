// The monitor's reader of exchange log lines and pushes, on any line a file or a service may
// hold. Properties: a line either gives an exchange or is kept whole as malformed; an exchange
// written back as the log writes it reads again as the same exchange.
#include "FuzzSupport.h"

#include "monitor/core/MonitorRecord.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    TextPool pool;
    const MonitorRecord record = ParseExchangeLine(line, pool, 42);
    if (record.malformed) {
        FUZZ_CHECK(record.ReplyText() == line);
        FUZZ_CHECK(record.timeMs == 42);
        return 0;
    }
    std::string written = RecordLine(record, pool);
    FUZZ_CHECK(!written.empty() && written.back() == '\n');
    written.pop_back();
    const MonitorRecord again = ParseExchangeLine(written, pool, 0);
    FUZZ_CHECK(!again.malformed);
    FUZZ_CHECK(again.timeMs == record.timeMs);
    FUZZ_CHECK(again.roundTripUs == record.roundTripUs);
    FUZZ_CHECK(again.status == record.status);
    FUZZ_CHECK(again.replyEnd == record.replyEnd);
    FUZZ_CHECK(again.source == record.source);
    FUZZ_CHECK(again.shape == record.shape);
    FUZZ_CHECK(again.ReplyText() == record.ReplyText());
    FUZZ_CHECK(again.ReplyBytes() == record.ReplyBytes());
    return 0;
}
