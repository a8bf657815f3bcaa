#pragma once

#include "device/HidBackend.h"
#include "device/virtualbus/UniqueFd.h"

// The host's end of one connection to an interface on the virtual bus: a connected
// SOCK_SEQPACKET socket, one datagram per report.
class CVirtualBusConnection : public CHidDevice {
public:
    explicit CVirtualBusConnection(CUniqueFd socket) : m_socket(std::move(socket)) {}

    int Write(const uint8_t* data, size_t length) override;
    int Read(uint8_t* buffer, size_t capacity, uint32_t timeoutMs) override;

private:
    CUniqueFd m_socket;
};
