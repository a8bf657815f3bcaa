/*
 * Writes update history records, one flat JSON line per event, through the store: a transfer's
 * begin, its end, and the device's report after restart. A run id made at begin ties together the
 * lines of one transfer. The end and verified lines reuse that id, so TransferBegins must come
 * first for them to belong to a run.
 */
#include "history/HistoryRecorder.h"

#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

#include "history/FlatJson.h"
#include "package/PackageDigest.h"
#include "protocol/CommandFrame.h"
#include "update/OutcomeText.h"

#ifndef KESTRIX_VERSION
// Builds without the version define record "unknown" as program_version.
#define KESTRIX_VERSION "unknown"
#endif

namespace {

// The path made absolute, so that the record still names the file from another folder.
std::string AbsolutePath(const std::string& path) {
    // Goes through u8string so the path's UTF-8 bytes survive on every platform; on any error the
    // path is kept as given.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(
        std::filesystem::path(std::u8string(path.begin(), path.end())), error);
    if (error) {
        return path;
    }
    const std::u8string text = absolute.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace

std::string NewRunId() {
    std::random_device device;
    // The first random_device draw fills the high 32 bits and a second the low, and the clock's
    // ticks are XORed in. %016llx zero-pads to 16 digits, and text[17] leaves room for the
    // terminator.
    const uint64_t high = device();
    const uint64_t value =
        (high << 32 | device()) ^
        static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

std::string UtcTimeNow() {
    using namespace std::chrono;
    // Flooring to whole seconds, then to days, splits the instant: 13:32:29.7 on some day becomes
    // that day's date and a time of day of 13:32:29.
    const auto now = floor<seconds>(system_clock::now());
    const auto day = floor<days>(now);
    const year_month_day date{day};
    const hh_mm_ss time{now - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", int{date.year()},
                  unsigned{date.month()}, unsigned{date.day()},
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}

CHistoryRecorder::CHistoryRecorder(CHistoryStore& store, std::string frontEnd)
    : m_store(store), m_frontEnd(std::move(frontEnd)) {}

void CHistoryRecorder::TransferBegins(const CTransferStart& start) {
    // A fresh id and a cleared verified flag for each transfer let RecordVerified write once for
    // this run. m_began uses a steady clock so the duration ignores changes to the wall clock.
    m_runId = NewRunId();
    m_bVerifiedRecorded = false;
    m_began = std::chrono::steady_clock::now();
    const UpdateContext& context = start.context;
    // Taken by the run in the pass that read the image: the digest of the bytes sent.
    const CPackageDigest& digest = context.packageDigest;
    CJsonLine line;
    // Only the low 16 bits of the gamepad's version are kept (version & 0xFFFF).
    line.Add("run", m_runId)
        .Add("event", "begin")
        .Add("time", UtcTimeNow())
        .Add("program", "Kestrix Update")
        .Add("program_version", KESTRIX_VERSION)
        .Add("front_end", m_frontEnd)
        .Add("location", start.hid.DeviceLocation())
        .Add("serial", start.hid.DeviceSerial())
        .Add("path", start.hid.OpenPath())
        .Add("product_id", int64_t{start.identified.productId})
        .Add("version_before", int64_t{start.identified.version & 0xFFFF})
        .Add("beta_before", int64_t{start.identified.beta})
        .Add("revision_before", int64_t{start.identified.revision})
        .Add("package", AbsolutePath(context.packagePath));
    // Without a digest the package fields are written as null, so every begin line has the same
    // keys.
    if (digest.Taken()) {
        line.Add("package_size", digest.size)
            .Add("package_sha256", digest.sha256)
            .Add("package_stamp", std::to_string(context.packageStamp));
    } else {
        line.AddNull("package_size").AddNull("package_sha256").AddNull("package_stamp");
    }
    line.Add("signature", SignatureStateName(context.signature.state));
    if (context.signature.signer.empty()) {
        line.AddNull("signer");
    } else {
        line.Add("signer", context.signature.signer);
    }
    line.Add("image_version", int64_t{context.header.version})
        .Add("image_beta", int64_t{context.header.beta})
        .Add("image_version_word", int64_t{context.header.VersionWord()})
        .Add("image_size", int64_t{context.imageSize});
    m_store.Append(line.Text());
}

void CHistoryRecorder::TransferEnds(ERunOutcome outcome, uint32_t bytesAcknowledged) {
    const auto elapsed = std::chrono::steady_clock::now() - m_began;
    CJsonLine line;
    // blocks_sent rounds up by PIECE_SIZE: 2*PIECE_SIZE+1 acknowledged bytes make 3 blocks, and 0
    // bytes make 0.
    line.Add("run", m_runId)
        .Add("event", "end")
        .Add("time", UtcTimeNow())
        .Add("outcome", OutcomeName(outcome))
        .Add("blocks_sent", int64_t{(bytesAcknowledged + PIECE_SIZE - 1) / PIECE_SIZE})
        .Add("bytes_sent", int64_t{bytesAcknowledged})
        .Add("duration_ms",
             static_cast<int64_t>(
                 std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
    m_store.Append(line.Text());
}

void CHistoryRecorder::RecordVerified(const std::optional<DeviceInfo>& reported) {
    // Nothing is written before any transfer, and only the first call per transfer writes.
    if (m_runId.empty() || m_bVerifiedRecorded) {
        return;
    }
    m_bVerifiedRecorded = true;
    CJsonLine line;
    line.Add("run", m_runId).Add("event", "verified").Add("time", UtcTimeNow());
    // came_back false with a null version records that the device gave no report.
    line.AddBool("came_back", reported.has_value());
    if (reported) {
        line.Add("version", int64_t{reported->version & 0xFFFF})
            .Add("beta", int64_t{reported->beta})
            .Add("revision", int64_t{reported->revision});
    } else {
        line.AddNull("version");
    }
    m_store.Append(line.Text());
}
