/*
 * Binds the engine to a bus transport named by the options, then sets its location and serial.
 */
#include "emulator/GamepadEmulator.h"

CGamepadEmulator::CGamepadEmulator(const CEmulatorOptions& options)
    : m_transport(options.busDirectory, CEmulatorOptions::kVendorId, options.name),
      m_engine(options, m_transport) {
    m_transport.SetIdentity(options.Location(), options.Serial());
}
