// Reply acceptance and identification decoding on arbitrary input reports, and where the device
// link puts the bytes of a report of any length.
#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "device/Hid.h"
#include "protocol/CommandFrame.h"
#include "protocol/DeviceInfo.h"
#include "update/DeviceTitle.h"

namespace {

// One interface whose reads hand out the queued reports, as a device delivers them.
class CMemoryBackend : public CHidBackend {
public:
    std::deque<std::vector<uint8_t>> reports;

    std::vector<CHidInterfaceInfo> Enumerate() override {
        return {{"memory", CHid::kVendorId, CHid::kUpdateModeProductId, {}, {}}};
    }
    std::unique_ptr<CHidDevice> Open(const std::string&, EHidOpenError*) override {
        return std::make_unique<CDevice>(*this);
    }
    std::unique_ptr<CHotplugMonitor> MonitorHotplug(const CNotifyWindow*) override {
        return nullptr;
    }

private:
    class CDevice : public CHidDevice {
    public:
        explicit CDevice(CMemoryBackend& backend) : m_backend(backend) {}
        int Write(const uint8_t*, size_t length) override { return static_cast<int>(length); }
        int Read(uint8_t* buffer, size_t capacity, uint32_t) override {
            if (m_backend.reports.empty()) {
                return 0;
            }
            const std::vector<uint8_t> report = std::move(m_backend.reports.front());
            m_backend.reports.pop_front();
            const size_t n = std::min(capacity, report.size());
            std::copy_n(report.begin(), n, buffer);
            return static_cast<int>(n);
        }

    private:
        CMemoryBackend& m_backend;
    };
};

void CheckAcceptance(const uint8_t* reply) {
    const uint16_t commands[] = {CMD_GET_INFO,   CMD_BEGIN,
                                 CMD_WRITE_DATA, CMD_FINISH,
                                 CMD_RESTART,    ReadU16(reply + ReplyReport::kOffsetCommandEcho)};
    for (uint16_t command : commands) {
        const bool accepted = IsAcceptedReply(reply, command);
        const uint8_t lead = reply[ReplyReport::kOffsetLeadByte];
        FUZZ_CHECK(accepted == ((lead == 0 || lead == 2) &&
                                reply[ReplyReport::kOffsetMarker] == CommandFrame::kMarker &&
                                ReadU16(reply + ReplyReport::kOffsetStatus) == 0 &&
                                ReadU16(reply + ReplyReport::kOffsetCommandEcho) == command));
    }
}

void CheckIdentification(const uint8_t* reply, const std::string& caption) {
    const DeviceInfo info = DecodeDeviceInfo(reply);
    FUZZ_CHECK((info.version & 0xFFFF) == ReadU16(reply + DeviceInfoOffsets::kVersion));
    FUZZ_CHECK(info.beta == reply[DeviceInfoOffsets::kVersion + 2]);
    FUZZ_CHECK(info.productId == ReadU16(reply + DeviceInfoOffsets::kProductId));
    FUZZ_CHECK(info.revision == ReadU16(reply + DeviceInfoOffsets::kRevision));
    const std::string title = FormatDeviceTitle(caption, info);
    FUZZ_CHECK(title.size() < 256);
    const std::string shown = caption.substr(0, std::min(caption.find('\0'), size_t{200}));
    FUZZ_CHECK(title.compare(0, shown.size(), shown) == 0);
    if (caption.find('\0') == std::string::npos && caption.size() < 180) {
        FUZZ_CHECK(title.find("  rev " + std::to_string(info.revision) + ")") != std::string::npos);
    }
}

// A report of `report.size()` bytes lands at the start of the buffer, 0xFF fills the rest of
// the 64 bytes, and nothing is written past `count` bytes.
void CheckPlacement(const std::vector<uint8_t>& report, uint8_t count) {
    CMemoryBackend backend;
    CHid hid(backend);
    FUZZ_CHECK(hid.FindDevice() == 1 && hid.OpenDevice() == 1);
    backend.reports.push_back(report);
    std::array<uint8_t, 300> buffer;
    buffer.fill(0xA5);
    const uint32_t result = hid.ReadReport(buffer.data(), count);
    const size_t written = std::min<size_t>(count, 128);
    const size_t received = std::min<size_t>(report.size(), CHid::kInputReportLength);
    FUZZ_CHECK(result == (received > 0 ? 0 : CHid::kReadTimeout));
    for (size_t i = 0; i < buffer.size(); ++i) {
        uint8_t expected = 0xA5;
        if (i < written) {
            expected = result != 0 ? 0 : (i < received ? report[i] : 0xFF);
        }
        FUZZ_CHECK(buffer[i] == expected);
    }
}

}  // namespace

// Input: one byte for the buffer size a caller of ReadReport hands over, then the report; its
// first 64 bytes (zero-padded) are also the reply to decode, and what follows them the caption.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const uint8_t* report = data + 1;
    const size_t length = size - 1;
    std::array<uint8_t, ReplyReport::kSize> reply{};
    std::memcpy(reply.data(), report, std::min(length, reply.size()));
    CheckAcceptance(reply.data());
    const std::string caption =
        length > reply.size() ? std::string(reinterpret_cast<const char*>(report) + reply.size(),
                                            length - reply.size())
                              : std::string("Kestrix Update v2.10");
    CheckIdentification(reply.data(), caption);
    CheckPlacement(std::vector<uint8_t>(report, report + length), data[0]);
    return 0;
}
