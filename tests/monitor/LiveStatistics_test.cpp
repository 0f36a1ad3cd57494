/*
 * Runs vexal-send once against a device process and checks that the statistics it prints agree
 * with those rebuilt from its exchange log. The settings must name COM7 before the run starts, and
 * the log is read only after the run has ended. Each logged line goes through ParseExchangeLine
 * into LiveStatistics, whose text is compared with the end of standard error and whose summary is
 * held against fixed counts and the printed histogram.
 */
#include "monitor/core/LiveStatistics.h"
#include "monitor/core/MonitorRecord.h"

#include "DevsimProcess.h"
#include "TempFolder.h"
#include "send/SendTestSupport.h"
#include "settings/SettingsStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// vexal-send's statistics of a run and the monitor's of that run's exchange log are the same
// text, and the monitor's figures are those of the text.
TEST(LiveStatistics, TheSameAsVexalSendOverTheSameExchanges) {
    TempFolder home;
    const std::string settings = home.str() + "/cfg/Vornik/Vexal/";
    std::filesystem::create_directories(settings);
    DevsimProcess device;
    ASSERT_TRUE(device.start(
        {"--link", home.file("ttyV"), "--table", settings + "ports.conf", "--com", "7"}))
        << device.error();
    WriteDefaultSettingsFile(settings + "Vexal.ini");
    for (const auto& [key, value] : {std::pair{"COM_PORT", "COM7"}, {"COM_BPS", "115200"}}) {
        UpdateSettingKey(settings + "Vexal.ini", std::string(key) + "=", value);
    }
    const std::string log = home.file("run.jsonl");
    sendtest::ProgramRun run;
    ASSERT_TRUE(
        run.start({VEXAL_SEND_PATH, "--repeat", "4", "--stats", "--until-delimiter", "--expect",
                   "^VEXAL", "--log", log, "ID?", "DELAY 3 X", "BYTES 40", "SILENT"},
                  sendtest::RunEnvironment(home.str()), ""));
    const sendtest::ProgramResult result = run.wait();
    ASSERT_TRUE(result.finished);
    const size_t start = result.err.find("exchanges: ");
    ASSERT_NE(start, std::string::npos) << result.err;
    // Everything from the marker to the end of standard error is compared, so the run may print
    // nothing after its statistics.
    const std::string sendText = result.err.substr(start);

    TextPool pool;
    LiveStatistics statistics;
    for (const std::string& line : Lines(log)) {
        statistics.Add(ParseExchangeLine(line, pool, 0));
    }
    // A malformed line is counted apart and must leave the text as it was.
    statistics.Add(ParseExchangeLine("not an exchange", pool, 0));
    EXPECT_EQ(statistics.Text(), sendText);

    const StatisticsSummary summary = statistics.Summary();
    // Four rounds of four commands make 16 exchanges, 12 ok and 4 timed out.
    EXPECT_EQ(summary.count, 16);
    EXPECT_EQ(summary.ok, 12);
    EXPECT_EQ(summary.timeouts, 4);
    EXPECT_EQ(summary.expectationsFailed, 8);
    EXPECT_EQ(statistics.malformed(), 1);
    EXPECT_EQ(summary.replies, 12u);
    // The histogram's counts are the text's bars.
    size_t at = sendText.find(" ms | ");
    // A row's count follows its last space. The search resumes at the row's end, so the check
    // after the loop finds any bar beyond summary.bars.
    for (int bar = 0; bar < summary.bars; ++bar) {
        ASSERT_NE(at, std::string::npos);
        const size_t end = sendText.find('\n', at);
        const std::string row = sendText.substr(at, end - at);
        EXPECT_EQ(row.substr(row.rfind(' ') + 1),
                  std::to_string(summary.histogram[static_cast<size_t>(bar)]))
            << sendText;
        at = sendText.find(" ms | ", end);
    }
    EXPECT_EQ(at, std::string::npos);
}

} // namespace
