#pragma once

#include <string>
#include <vector>

#include "package/Minisign.h"
#include "package/PackageFile.h"

// What a package's detached signature (minisign's, in the file beside it) says of it.
enum class ESignatureState {
    NotSigned,  // no signature file beside the package
    Signed,     // signed by a trusted key, and the package is what was signed
    Untrusted,  // signed by a key that is not among the trusted ones (not checked further)
    Bad,        // the signature does not match: the package changed, or the file is damaged
};

struct CSignatureCheck {
    ESignatureState state = ESignatureState::NotSigned;
    std::string signer;  // Signed: the trusted key's name
    std::string keyId;   // Signed, Untrusted: the signing key's id as minisign prints it
    std::string sha256;  // the package's SHA-256 (lower-case hex); empty when it could not be read
};

// The file that holds the signature of the package at `packagePath`: "FILE.minisig".
std::string SignatureFileOf(const std::string& packagePath);

// Judges the package open in `package` by the signature in `signatureFile` against `keys`;
// reads the whole package once (its SHA-256 too). A signature file that cannot be read or
// parsed, or one larger than any signature, is Bad; none at all is NotSigned.
CSignatureCheck CheckPackageSignature(const CPackageFile& package, const std::string& signatureFile,
                                      const std::vector<CMinisignKey>& keys);

// The text of a small file (a key or a signature) of at most `limit` bytes; false when it cannot
// be opened or read, or is larger. `missing` says whether it did not exist.
bool ReadSmallFile(const std::string& path, size_t limit, std::string& text, bool& missing);

// "signed", "not_signed", "untrusted" or "bad", as JSON and the history name a state.
const char* SignatureStateName(ESignatureState state);
