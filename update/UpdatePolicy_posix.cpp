#include <cstdlib>

#include "update/UpdatePolicy.h"

// On Linux the administrator's policy is a folder of /etc, laid out as KESTRIX_POLICY_DIR's is.
CUpdatePolicy LoadUpdatePolicy() {
    return PolicyInForce(LoadPolicyFolder("/etc/kestrix-update", false),
                         std::getenv("KESTRIX_POLICY_DIR"));
}
