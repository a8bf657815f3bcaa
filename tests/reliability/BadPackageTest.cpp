#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <random>

#include "UpdateFixture.h"

namespace {

constexpr uint32_t kOurs = 0x1A5C;
constexpr uid_t kNobody = 65534;

enum class EKind { Bytes, Missing, Directory, Unreadable, Sparse };

std::vector<uint8_t> Image(uint32_t size) {
    std::vector<uint8_t> image(size);
    for (uint32_t i = 0; i < size; ++i) {
        image[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    }
    return image;
}

// A header claiming `claimed` bytes, followed by `size` image bytes.
std::vector<uint8_t> Record(uint32_t productId, uint32_t size, uint32_t claimed) {
    FirmwareHeader header;
    header.version = 257;
    header.startAddress = 0x1000;
    header.imageSize = claimed;
    header.productId = productId;
    std::vector<uint8_t> bytes(FirmwareHeader::kSize);
    header.Encode(bytes.data());
    const std::vector<uint8_t> image = Image(size);
    bytes.insert(bytes.end(), image.begin(), image.end());
    return bytes;
}

std::vector<uint8_t> Record(uint32_t productId, uint32_t size) {
    return Record(productId, size, size);
}

std::vector<uint8_t> Join(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t length) {
    bytes.resize(length);
    return bytes;
}

// The first record's size takes a 32-bit walk round to offset 12, where header bytes read as a
// record for our model; a correct walk sees the next record beyond the file.
std::vector<uint8_t> WrappingOffset() {
    std::vector<uint8_t> bytes = Record(0x1A41, 200, 0xFFFFFFF0);
    WriteU32(bytes.data() + 20, 100);
    WriteU32(bytes.data() + 24, kOurs);
    return bytes;
}

std::vector<uint8_t> RandomBytes() {
    std::mt19937 generator(7);
    std::vector<uint8_t> bytes(4096);
    for (uint8_t& b : bytes) {
        b = static_cast<uint8_t>(generator());
    }
    return bytes;
}

// The start of a Windows DLL: its first 28 bytes read as a whole record of 4 bytes for model
// 0xFFFF; it is no package at all, not a damaged one.
std::vector<uint8_t> Library() {
    std::vector<uint8_t> bytes = {'M', 'Z', 0x90, 0,    3,    0, 0, 0,   4,
                                  0,   0,   0,    0xFF, 0xFF, 0, 0, 0xB8};
    bytes.resize(32);
    for (int i = 0; i < 512; ++i) {
        bytes.push_back(static_cast<uint8_t>(i));
    }
    return bytes;
}

struct BadPackage {
    const char* name;
    EKind kind;
    std::vector<uint8_t> bytes;
    ERunOutcome outcome;
    int reason = 0;  // for an image that cannot be sent: the text index of why
};

// The one box that says what is wrong with the package.
std::string RefusalBox(ERunOutcome outcome, int reason) {
    switch (outcome) {
        case ERunOutcome::NotRecognized:
            return "box:ok:" + LoadText(kTextCaption) + ":" + LoadText(kTextNotRecognized) +
                   "\n\n" + LoadText(reason);
        case ERunOutcome::NoRecordForProduct:
            return BoxEvent(kTextNoFirmwareForModel);
        case ERunOutcome::NotAPackage:
            return BoxEvent(kTextNotAPackage);
        case ERunOutcome::NotARegularFile:
            return BoxEvent(kTextNotARegularFile);
        default:
            return BoxEvent(kTextPackageUnreadable);
    }
}

// The same packages as bad_packages.py runs through kestrix-flash. A package whose record for
// the gamepad is whole updates it even when a later header is cut short: everything sent can be
// completed. It comes last, as the gamepad then restarts.
std::vector<BadPackage> Cases() {
    const auto none = ERunOutcome::NoRecordForProduct;
    const auto unusable = ERunOutcome::NotRecognized;
    const auto unreadable = ERunOutcome::PackageUnreadable;
    const auto notAPackage = ERunOutcome::NotAPackage;
    return {
        {"empty", EKind::Bytes, {}, notAPackage},
        {"missing", EKind::Missing, {}, unreadable},
        {"a directory", EKind::Directory, {}, ERunOutcome::NotARegularFile},
        {"unreadable by permissions", EKind::Unreadable, Record(kOurs, 300), unreadable},
        {"shorter than one header", EKind::Bytes, Cut(Record(kOurs, 300), 20), notAPackage},
        {"cut-short header instead of ours", EKind::Bytes,
         Join(Record(0x1A41, 300), Cut(Record(kOurs, 300), 27)), none},
        {"image running past the end", EKind::Bytes, Record(kOurs, 100, 500), unusable,
         kTextImagePastEndOfFile},
        {"image claiming 4 GiB - 1", EKind::Bytes, Record(kOurs, 100, 0xFFFFFFFF), unusable,
         kTextImageAddressWraps},
        {"zero-size image", EKind::Bytes, Join(Record(kOurs, 0), Record(0x1A41, 300)), unusable,
         kTextImageEmpty},
        // Its start address 0x1000 makes the size pass 4 GiB too.
        {"imageSize overflowing the next offset", EKind::Bytes, WrappingOffset(), unusable,
         kTextImageAddressWraps},
        {"4 GiB sparse file", EKind::Sparse, Record(kOurs, 300), notAPackage},
        {"no record for the model", EKind::Bytes, Join(Record(0x1A41, 300), Record(0x1B61, 300)),
         none},
        {"random bytes", EKind::Bytes, RandomBytes(), notAPackage},
        {"a library", EKind::Bytes, Library(), notAPackage},
        {"cut-short last header after ours", EKind::Bytes,
         Join(Record(kOurs, 300), Cut(Record(0x1B61, 300), 10)), ERunOutcome::Succeeded},
    };
}

class BadPackageSelection : public UpdateFixture {
protected:
    std::string Make(const BadPackage& c, size_t index) {
        const std::string path = m_dir.File("case" + std::to_string(index) + ".dat");
        switch (c.kind) {
            case EKind::Missing:
                break;
            case EKind::Directory:
                EXPECT_EQ(::mkdir(path.c_str(), 0700), 0);
                break;
            case EKind::Sparse:
                Write(path, c.bytes);
                EXPECT_EQ(::truncate(path.c_str(), off_t{4} << 30), 0);
                break;
            case EKind::Unreadable:
                Write(path, c.bytes);
                EXPECT_EQ(::chmod(path.c_str(), ::geteuid() == 0 ? 0600 : 0), 0);
                break;
            case EKind::Bytes:
                Write(path, c.bytes);
                break;
        }
        return path;
    }

    static void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }

    // Root reads any file. A window thread whose file-system user is nobody cannot, and the
    // run's worker, started from it, inherits that; so the gamepad's socket must let nobody in.
    void ReadAsNobody(bool nobody) {
        if (::geteuid() != 0) {
            return;
        }
        if (nobody) {
            ASSERT_EQ(::chmod(m_dir.Path().c_str(), 0755), 0);
            ASSERT_EQ(::chmod(m_busDir.c_str(), 0755), 0);
            ASSERT_EQ(::chmod(m_gamepad->SocketPath().c_str(), 0777), 0);
        }
        uid_t now = 0;
        m_harness->OnWindowThread([&] {
            ::setfsuid(nobody ? kNobody : 0);
            now = static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1)));
        });
        ASSERT_EQ(now, nobody ? kNobody : 0);
    }
};

TEST_F(BadPackageSelection, NothingIsSentThatCannotBeCompleted) {
    StartGamepad();
    StartDialog();
    const std::vector<BadPackage> cases = Cases();
    for (size_t i = 0; i < cases.size(); ++i) {
        const BadPackage& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string path = Make(c, i);
        if (c.kind == EKind::Unreadable) {
            ReadAsNobody(true);
        }
        RunUpdate(path);
        if (c.kind == EKind::Unreadable) {
            ReadAsNobody(false);
        }
        const std::vector<std::string> events = RunEvents();
        EXPECT_EQ(m_harness->dialog().LastRunOutcome(), c.outcome);
        if (c.outcome == ERunOutcome::Succeeded) {
            const std::vector<uint8_t> image = Image(300);
            const std::vector<uint8_t> flash = m_gamepad->Flash();
            EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin() + 0x1000));
            EXPECT_EQ(m_gamepad->Snapshot().version, 257);
            continue;
        }
        // Each refusal says, in one box, what is wrong with the package.
        EXPECT_TRUE(Contains(events, RefusalBox(c.outcome, c.reason)));
        EXPECT_EQ(CountBoxes(events), 1u);
        EXPECT_EQ(CountCommand(CMD_BEGIN), 0u);
        EXPECT_EQ(CountCommand(CMD_WRITE_DATA), 0u);
        EXPECT_EQ(events.back(), "button:1");  // the gamepad is still there to be updated
    }
}

}  // namespace
