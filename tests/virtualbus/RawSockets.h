#pragma once

#include <sys/socket.h>

#include <fstream>
#include <string>

#include "device/virtualbus/BusSocketName.h"
#include "device/virtualbus/UniqueFd.h"

// Sockets and files put on a bus by hand, for names and states a well-behaved device never
// shows.
enum class EBusEntry { Listening, NoListener, RegularFile };

inline CUniqueFd MakeBusEntry(const std::string& path, EBusEntry kind) {
    if (kind == EBusEntry::RegularFile) {
        std::ofstream(path) << "not a socket";
        return CUniqueFd();
    }
    CUniqueFd socket(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    sockaddr_un address;
    if (!MakeUnixAddress(path, address) ||
        ::bind(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return CUniqueFd();
    }
    if (kind == EBusEntry::Listening) {
        ::listen(socket.Get(), 8);
        return socket;
    }
    // The file stays behind with nobody listening, as after a device program crashed.
    return CUniqueFd();
}
