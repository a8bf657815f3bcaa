/*
 * Runs one fixed exchange with the same fault settings against a gamepad over the bus and against
 * an in-process one, and requires the same replies and the same transcript lines. Exchange is a
 * template, so both rigs go through the same code. The shared seed makes the faults land on the
 * same requests, and a logged phrase for each fault kind shows that the faults really fired.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "EmulatorRig.h"
#include "InProcessRig.h"

namespace {

// The same requests, one at a time; after each the gamepad settles and every reply it sent is
// read. Answers the replies as the device link read them.
template <typename Rig>
std::vector<Reply> Exchange(Rig& rig) {
    EXPECT_TRUE(rig.Connect());
    rig.Hid().SetTimeout(0);
    const Bytes image = TestImage(200);
    Bytes finish(8);
    WriteU32(finish.data(), 200);
    // The version word follows the image size in the finish payload.
    WriteU32(finish.data() + 4, 0x0001'0202);
    uint64_t sent = 0;
    std::vector<Reply> replies;
    const auto request = [&](uint16_t command, const Bytes& payload, uint32_t address,
                             uint32_t totalSize, bool withChecksum) {
        rig.Send(command, payload, address, totalSize, withChecksum);
        // Settling before draining the replies fixes which replies belong to each request, even
        // with faults in play.
        EXPECT_TRUE(rig.WaitSettled(++sent));
        Reply reply{};
        // All reports are kept, the extra wrong-echo ones included, so the two rigs must agree on
        // these as well.
        while (rig.Read(reply) == 0) {
            replies.push_back(reply);
        }
    };
    request(CMD_GET_INFO, {}, 0, 0, false);
    request(CMD_BEGIN, {}, 0, 200, false);
    for (int round = 0; round < 2; ++round) {  // the second round resends what the host missed
        for (uint32_t offset = 0; offset < 200; offset += 46) {
            // The last block is shorter: 200 - 184 = 16 bytes.
            const uint32_t length = std::min<uint32_t>(46, 200 - offset);
            request(CMD_WRITE_DATA, Bytes(image.begin() + offset, image.begin() + offset + length),
                    offset, 200, true);
        }
    }
    request(CMD_FINISH, finish, 0, 8, false);
    return replies;
}

std::vector<std::string> LinesAfterPlugIn(const std::string& path) {
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) {
        lines.push_back(line);
    }
    if (!lines.empty()) {
        lines.erase(lines.begin());  // "plugged in as" names the transport's own place
    }
    return lines;
}

TEST(InProcessGamepadMatchesTheBus, SameRepliesAndTranscriptUnderFaults) {
    CTempFolder logs;
    // Both rigs get the same seed and faults; only the log file differs.
    const auto configure = [&](const std::string& log) {
        return [&logs, log](CEmulatorOptions& o) {
            o.faults.seed = 3;
            o.faults.dropPercent = 30;
            o.faults.losePercent = 20;
            o.faults.corruptPercent = 20;
            o.faults.wrongEchoFirst = true;
            o.reportStyle = EReportStyle::Unnumbered;
            o.logPath = logs.File(log);
            o.logTimes = false;
        };
    };
    std::vector<Reply> overBus;
    std::vector<Reply> inProcess;
    {
        CEmulatorRig bus(configure("bus.jsonl"));
        overBus = Exchange(bus);
        CInProcessRig local(configure("local.jsonl"));
        inProcess = Exchange(local);
    }
    EXPECT_EQ(inProcess, overBus);
    const std::vector<std::string> transcript = LinesAfterPlugIn(logs.File("bus.jsonl"));
    EXPECT_EQ(LinesAfterPlugIn(logs.File("local.jsonl")), transcript);
    // The faults shaped the exchange: something was lost, dropped and spoilt.
    const std::string all = [&] {
        std::string text;
        for (const std::string& line : transcript) {
            text += line + "\n";
        }
        return text;
    }();
    // Each phrase must appear in the transcript, or the faults did not touch the exchange.
    EXPECT_NE(all.find("the gamepad never saw it"), std::string::npos);
    EXPECT_NE(all.find("dropped (fault)"), std::string::npos);
    EXPECT_NE(all.find("corrupt marker"), std::string::npos);
}

}  // namespace
