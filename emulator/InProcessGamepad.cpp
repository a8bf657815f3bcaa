#include "emulator/InProcessGamepad.h"

CInProcessGamepad::CInProcessGamepad(const CEmulatorOptions& options,
                                     std::shared_ptr<CInProcessLink> link)
    : m_link(std::move(link)), m_backend(m_link), m_engine(options, *m_link) {}

std::unique_ptr<CInProcessGamepad> MakeInProcessGamepad(const CEmulatorOptions& options,
                                                        std::string* error) {
    // The link takes the same vendor ID, name, location and serial that CInProcessGamepadSet gives
    // each of its links.
    auto link = std::make_shared<CInProcessLink>(CEmulatorOptions::kVendorId, options.name,
                                                 options.Location(), options.Serial());
    auto gamepad = std::make_unique<CInProcessGamepad>(options, std::move(link));
    // A gamepad that fails to start is destroyed here, and the caller gets null.
    if (!gamepad->Start(error)) {
        return nullptr;
    }
    return gamepad;
}
