#include <systemd/sd-bus.h>
#include <unistd.h>

#include <fcntl.h>
#include <cstring>

#include "update/TransferGuard.h"
#include "update/UpdateView.h"

namespace {
constexpr const char* kWho = "Kestrix Update";
constexpr uint64_t kCallTimeoutUs = 2'000'000;  // a system bus that does not answer

// The inhibitor's descriptor (owned by the caller), or -1 with the reason in `problem`.
int TakeInhibitor(const std::string& why, std::string& problem) {
    sd_bus* bus = nullptr;
    int result = sd_bus_open_system(&bus);
    if (result < 0) {
        problem = "no system bus: " + std::string(std::strerror(-result));
        return -1;
    }
    sd_bus_message* call = nullptr;
    sd_bus_message* reply = nullptr;
    sd_bus_error error{};  // SD_BUS_ERROR_NULL, without its C compound literal
    int fd = -1;
    result = sd_bus_message_new_method_call(bus, &call, "org.freedesktop.login1",
                                            "/org/freedesktop/login1",
                                            "org.freedesktop.login1.Manager", "Inhibit");
    if (result >= 0) {
        result = sd_bus_message_append(call, "ssss", "sleep:shutdown", kWho, why.c_str(), "block");
    }
    if (result >= 0) {
        result = sd_bus_call(bus, call, kCallTimeoutUs, &error, &reply);
    }
    int received = -1;
    if (result >= 0) {
        result = sd_bus_message_read(reply, "h", &received);
    }
    if (result >= 0) {
        // The reply owns its descriptor: keep a copy of our own.
        fd = ::fcntl(received, F_DUPFD_CLOEXEC, 3);
        result = fd >= 0 ? 0 : -errno;
    }
    if (result < 0) {
        problem = "logind gave no inhibitor lock: " +
                  std::string(error.message != nullptr ? error.message : std::strerror(-result));
    }
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    sd_bus_message_unref(call);
    sd_bus_flush_close_unref(bus);
    return fd;
}
}  // namespace

CTransferGuard::CTransferGuard(const std::string& why, CUpdateView& view) {
    std::string problem;
    m_native = TakeInhibitor(why, problem);
    m_bHeld = m_native >= 0;
    if (!m_bHeld) {
        view.DebugOutput("No guard against sleep and shutdown during the transfer (" + problem +
                         ")\n");
    }
}

CTransferGuard::~CTransferGuard() {
    if (m_bHeld) {
        ::close(static_cast<int>(m_native));  // logind lets go of the lock when it closes
    }
}
