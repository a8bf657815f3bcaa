#include <cstdlib>

#include "update/UpdatePolicy.h"

// On Linux the administrator's policy is a folder of /etc, as KESTRIX_POLICY_DIR's is.
CUpdatePolicy LoadUpdatePolicy() {
    const char* folder = std::getenv("KESTRIX_POLICY_DIR");
    if (folder != nullptr && *folder != '\0') {
        return LoadPolicyFolder(folder);
    }
    return LoadPolicyFolder("/etc/kestrix-update", false);
}
