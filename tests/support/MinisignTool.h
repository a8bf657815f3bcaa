#pragma once

#include <string>

// Keys and signatures made at test time by the minisign tool (no private key is kept in the
// repository). Each call runs minisign once; false when it failed.
namespace MinisignTool {
// A key pair without a password: `folder`/`name`.pub and `folder`/`name`.key.
bool MakeKeyPair(const std::string& folder, const std::string& name);
// Signs `file` with the secret key `secretKey` into `file`.minisig: prehashed (minisign's
// default) or in the legacy format.
bool Sign(const std::string& file, const std::string& secretKey, bool legacy);
}  // namespace MinisignTool
