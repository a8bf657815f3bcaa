#include "device/win32/InterfaceWalk.h"

#include <memory>

#include "common/WideText.h"

namespace {
enum class EDetailRead { Read, AskAgain, PassOver };

// The detail record with the path that follows it, as SetupAPI fills it: made when first
// needed, reused for the next interfaces, made again when a path does not fit.
class CDetailBuffer {
public:
    const wchar_t* Path() const { return Detail()->DevicePath; }

    // Reads the detail of the interface `data` names. AskAgain: the buffer was released
    // because the path may not have fit; ask for the same interface again. A buffer made for
    // this interface that still does not serve gives PassOver, so that no interface can hold
    // the walk.
    EDetailRead Fill(CDeviceInterfaceSet& set, SP_DEVICE_INTERFACE_DATA& data) {
        const bool bMadeNow = m_bytes == nullptr;
        if (bMadeNow && !MakeFor(set, data)) {
            return EDetailRead::PassOver;
        }
        if (set.GetDetail(data, Detail(), m_size, nullptr)) {
            return EDetailRead::Read;
        }
        m_bytes.reset();
        m_size = 0;
        return bMadeNow ? EDetailRead::PassOver : EDetailRead::AskAgain;
    }

private:
    SP_DEVICE_INTERFACE_DETAIL_DATA_W* Detail() const {
        return reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(m_bytes.get());
    }

    bool MakeFor(CDeviceInterfaceSet& set, SP_DEVICE_INTERFACE_DATA& data) {
        DWORD required = 0;
        set.GetDetail(data, nullptr, 0, &required);
        if (required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) {
            return false;
        }
        // operator new[] aligns for any type, so the record may start at the first byte.
        m_bytes = std::make_unique<uint8_t[]>(required);
        m_size = required;
        Detail()->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        return true;
    }

    std::unique_ptr<uint8_t[]> m_bytes;
    DWORD m_size = 0;
};
}  // namespace

std::vector<CHidInterfaceInfo> WalkHidInterfaces(CDeviceInterfaceSet& set) {
    std::vector<CHidInterfaceInfo> found;
    CDetailBuffer buffer;
    for (DWORD index = 0;;) {
        SP_DEVICE_INTERFACE_DATA data{};
        data.cbSize = sizeof(SP_DEVICE_INTERFACE_DATA);
        if (!set.EnumInterface(index, data)) {
            return found;
        }
        const EDetailRead read = buffer.Fill(set, data);
        if (read == EDetailRead::AskAgain) {
            continue;
        }
        CHidInterfaceInfo info;
        if (read == EDetailRead::Read &&
            set.ReadIds(buffer.Path(), info.vendorId, info.productId)) {
            info.path = WideToUtf8(buffer.Path());
            set.ReadPlace(data, buffer.Path(), info);
            found.push_back(std::move(info));
        }
        ++index;
    }
}
