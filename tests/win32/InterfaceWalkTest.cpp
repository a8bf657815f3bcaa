/*
 * Tests WalkHidInterfaces against CMadeUpSet, a device interface set whose enumeration, detail and
 * ID queries are answered from a list of interfaces held in memory. The set keeps to the two-step
 * detail query: a call with no buffer only reports the bytes needed, and a call with a buffer
 * fails unless the buffer is large enough, its cbSize is right and the interface is allowed to
 * read. Counters on the set let the tests check how often the walk sized and fetched details.
 * ProductIds reduces the walk's result to its product IDs, in order.
 */
#include "device/win32/InterfaceWalk.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace {
struct CMadeUpInterface {
    std::wstring path;
    uint16_t productId = 0;
    bool bDetailReads = true;  // false: the detail query fails whatever the buffer
    bool bIdsRead = true;
};

// A set that answers as SetupAPI does: a detail query fails when the buffer is too small or
// its cbSize is wrong, and the size query tells how many bytes the interface's detail needs.
class CMadeUpSet : public CDeviceInterfaceSet {
public:
    explicit CMadeUpSet(std::vector<CMadeUpInterface> interfaces)
        : m_interfaces(std::move(interfaces)) {}

    bool EnumInterface(DWORD index, SP_DEVICE_INTERFACE_DATA& data) override {
        // An index past the end ends the enumeration, and so does a wrong cbSize. The index is
        // stored in Reserved so that GetDetail can find the interface again.
        if (data.cbSize != sizeof(SP_DEVICE_INTERFACE_DATA) || index >= m_interfaces.size()) {
            return false;
        }
        data.Reserved = index;
        return true;
    }

    bool GetDetail(SP_DEVICE_INTERFACE_DATA& data, SP_DEVICE_INTERFACE_DETAIL_DATA_W* detail,
                   DWORD size, DWORD* required) override {
        ++m_detailQueries;
        const CMadeUpInterface& made = m_interfaces.at(data.Reserved);
        // The header bytes up to DevicePath, plus the path and its terminator: a 48-character path
        // needs the offset plus 49 wide characters.
        const DWORD needed =
            static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) +
                               (made.path.size() + 1) * sizeof(wchar_t));
        if (required != nullptr) {
            *required = needed;
        }
        // A call without a buffer is counted as a size query, and the needed size has already been
        // reported above.
        if (detail == nullptr) {
            ++m_sizeQueries;
            return false;
        }
        if (!made.bDetailReads || size < needed ||
            detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) {
            return false;
        }
        std::memcpy(detail->DevicePath, made.path.c_str(),
                    (made.path.size() + 1) * sizeof(wchar_t));
        return true;
    }

    bool ReadIds(const wchar_t* path, uint16_t& vendorId, uint16_t& productId) override {
        for (const CMadeUpInterface& made : m_interfaces) {
            if (made.path == path && made.bIdsRead) {
                // Every interface reports the same vendor ID, so only the product ID tells them
                // apart.
                vendorId = 0x6E3B;
                productId = made.productId;
                return true;
            }
        }
        return false;
    }

    // Left public so that the tests can read them after the walk. m_detailQueries counts every
    // GetDetail call, size queries included.
    int m_detailQueries = 0;
    int m_sizeQueries = 0;

private:
    std::vector<CMadeUpInterface> m_interfaces;
};

std::vector<uint16_t> ProductIds(const std::vector<CHidInterfaceInfo>& found) {
    std::vector<uint16_t> ids;
    for (const CHidInterfaceInfo& info : found) {
        ids.push_back(info.productId);
    }
    return ids;
}

std::wstring PathOfLength(size_t length, wchar_t fill) {
    // The prefix is 8 characters, so PathOfLength(40, ...) gives a 48-character path.
    return L"\\\\?\\hid#" + std::wstring(length, fill);
}
}  // namespace

TEST(InterfaceWalk, OneBufferServesPathsThatFitAndGrowsForLongerOnes) {
    // The paths are 48, 18, 208, 128 and 209 characters long. The first sizes the buffer, the
    // second and fourth fit in what is already there, and the third and fifth each need it grown,
    // which makes three size queries.
    CMadeUpSet set({{PathOfLength(40, L'a'), 1},
                    {PathOfLength(10, L'b'), 2},
                    {PathOfLength(200, L'c'), 3},
                    {PathOfLength(120, L'd'), 4},
                    {PathOfLength(201, L'e'), 5}});

    const std::vector<CHidInterfaceInfo> found = WalkHidInterfaces(set);

    EXPECT_EQ(ProductIds(found), (std::vector<uint16_t>{1, 2, 3, 4, 5}));
    ASSERT_EQ(found.size(), 5u);
    // The walk answers the path in UTF-8, while the set holds it in wide characters.
    EXPECT_EQ(found[2].path, "\\\\?\\hid#" + std::string(200, 'c'));
    EXPECT_EQ(found[0].vendorId, 0x6E3B);
    // Sized at the first interface and again only for the two longer paths.
    EXPECT_EQ(set.m_sizeQueries, 3);
}

TEST(InterfaceWalk, InterfacesThatCannotBeReadArePassedOverAndTheWalkEnds) {
    struct CCase {
        const char* name;
        std::vector<CMadeUpInterface> interfaces;
        std::vector<uint16_t> found;
    };
    const std::vector<CCase> cases = {
        {"the first detail never reads", {{L"p1", 1, false}, {L"p2", 2}}, {2}},
        {"a later, longer detail never reads",
         {{L"p1", 1}, {PathOfLength(80, L'x'), 2, false}, {L"p3", 3}},
         {1, 3}},
        {"a detail that fits never reads", {{L"p1", 1}, {L"p2", 2, false}, {L"p3", 3}}, {1, 3}},
        {"the IDs cannot be read", {{L"p1", 1, true, false}, {L"p2", 2}}, {2}},
        {"nothing is present", {}, {}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CMadeUpSet set(c.interfaces);
        // An interface whose detail never reads must not be retried without end; the bound below
        // is checked for each case.
        EXPECT_EQ(ProductIds(WalkHidInterfaces(set)), c.found);
        // Each interface is asked at most twice for its size and twice for its detail.
        EXPECT_LE(set.m_detailQueries, 4 * static_cast<int>(c.interfaces.size()));
    }
}
