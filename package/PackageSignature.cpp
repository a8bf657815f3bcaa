/*
 * Checks a package against its detached minisign signature. CheckPackageSignature reads the
 * signature file through ReadSmallFile, parses it and looks up the key by its id. Then ReadPackage
 * reads the package once, feeding SHA-256 and BLAKE2b-512, and keeps the whole content only when a
 * legacy, not prehashed, signature will be checked against a known key. Verifies checks the
 * Ed25519 signature over the digest or the content, then the global signature over the signature
 * and the trusted comment. The SHA-256 is reported whatever the signature says, as long as the
 * package could be read.
 */
#include "package/PackageSignature.h"

#include <algorithm>
#include <optional>

#include "common/Digest.h"
#include "common/Ed25519.h"

namespace {

constexpr size_t kMaxSignatureFile = 64 * 1024;
// A legacy signature covers the file itself, which must then be held whole to be verified.
constexpr int64_t kMaxLegacySigned = 256 * 1024 * 1024;
// Beyond any package of nine images of at most 16 MiB: not read (a signature cannot be checked).
constexpr int64_t kMaxChecked = 256 * 1024 * 1024;
constexpr size_t kPiece = 64 * 1024;

// What the check learns by reading the package once.
struct CPackageBytes {
    // False when the package is too large or a read failed; the digests are then left empty.
    bool read = false;
    std::vector<uint8_t> blake2b;  // prehashed signatures
    std::vector<uint8_t> whole;    // legacy ones
    std::string sha256;
};

CPackageBytes ReadPackage(const CPackageFile& package, bool keepWhole) {
    CPackageBytes result;
    // A length of -1 passes this test; the read loop below still bounds what is read.
    if (package.GetLength() > kMaxChecked) {
        return result;
    }
    CDigest sha256(CDigest::EKind::Sha256);
    CDigest blake2b(CDigest::EKind::Blake2b512);
    std::vector<uint8_t> piece(kPiece);
    for (int64_t at = 0;;) {
        const int64_t got = package.ReadAt(at, piece.data(), piece.size());
        // Checked before the piece is hashed, so a file that grows past the cap while it is read
        // is refused too. With keepWhole the legacy limit also applies.
        if (got < 0 || at + got > kMaxChecked || (keepWhole && at + got > kMaxLegacySigned)) {
            return result;
        }
        if (got == 0) {
            break;
        }
        const size_t count = static_cast<size_t>(got);
        sha256.Update(piece.data(), count);
        blake2b.Update(piece.data(), count);
        if (keepWhole) {
            result.whole.insert(result.whole.end(), piece.begin(),
                                piece.begin() + static_cast<long>(count));
        }
        at += got;
    }
    result.read = true;
    result.sha256 = HexOf(sha256.Final());
    result.blake2b = blake2b.Final();
    return result;
}

const CMinisignKey* KeyFor(const std::vector<CMinisignKey>& keys,
                           const std::array<uint8_t, 8>& id) {
    const auto found =
        std::find_if(keys.begin(), keys.end(), [&](const CMinisignKey& k) { return k.id == id; });
    return found == keys.end() ? nullptr : &*found;
}

// Both of minisign's checks: the package's (or its digest's) signature, then the global one
// that binds the trusted comment to it.
bool Verifies(const CMinisignKey& key, const CMinisignSignature& signature,
              const CPackageBytes& bytes) {
    // Prehashed signatures sign the BLAKE2b-512 digest, legacy ones the file's bytes.
    const std::vector<uint8_t>& message = signature.prehashed ? bytes.blake2b : bytes.whole;
    if (!VerifyEd25519(key.key, signature.signature, message.data(), message.size())) {
        return false;
    }
    // The global signature covers the signature bytes followed by the trusted comment.
    std::vector<uint8_t> global(signature.signature.begin(), signature.signature.end());
    global.insert(global.end(), signature.trustedComment.begin(), signature.trustedComment.end());
    return VerifyEd25519(key.key, signature.globalSignature, global.data(), global.size());
}

}  // namespace

std::string SignatureFileOf(const std::string& packagePath) {
    return packagePath + ".minisig";
}

bool ReadSmallFile(const std::string& path, size_t limit, std::string& text, bool& missing) {
    CPackageFile file;
    missing = false;
    if (!file.Open(path)) {
        // Only NotFound counts as missing; a file that exists but cannot be opened does not.
        missing = file.LastError() == EPackageOpenError::NotFound;
        return false;
    }
    const int64_t length = file.GetLength();
    if (length < 0 || static_cast<uint64_t>(length) > limit) {
        return false;
    }
    text.assign(static_cast<size_t>(length), '\0');
    // True only when exactly the length learnt before is read, so a file that shrank in between
    // fails.
    return file.ReadAt(0, reinterpret_cast<uint8_t*>(text.data()), text.size()) == length;
}

CSignatureCheck CheckPackageSignature(const CPackageFile& package, const std::string& signatureFile,
                                      const std::vector<CMinisignKey>& keys) {
    CSignatureCheck check;
    std::string text;
    bool missing = false;
    const bool present = ReadSmallFile(signatureFile, kMaxSignatureFile, text, missing);
    const std::optional<CMinisignSignature> signature =
        present ? ParseMinisignSignature(text) : std::nullopt;
    const CMinisignKey* key = signature ? KeyFor(keys, signature->keyId) : nullptr;
    // The package is read even when there is no signature or no known key, so its SHA-256 is
    // reported whenever it can be read.
    const CPackageBytes bytes = ReadPackage(package, key != nullptr && !signature->prehashed);
    check.sha256 = bytes.sha256;
    // No signature file at all: NotSigned, with the SHA-256.
    if (!present && missing) {
        return check;
    }
    // Every return from here on is Bad unless the key is unknown or the signature verifies; a
    // signature file that exists but cannot be read also ends here.
    check.state = ESignatureState::Bad;
    if (!signature || !bytes.read) {
        return check;
    }
    check.keyId = MinisignKeyIdText(signature->keyId);
    if (key == nullptr) {
        check.state = ESignatureState::Untrusted;
    } else if (Verifies(*key, *signature, bytes)) {
        check.state = ESignatureState::Signed;
        check.signer = key->name;
    }
    return check;
}

const char* SignatureStateName(ESignatureState state) {
    switch (state) {
        case ESignatureState::Signed:
            return "signed";
        case ESignatureState::Untrusted:
            return "untrusted";
        case ESignatureState::Bad:
            return "bad";
        case ESignatureState::NotSigned:
            break;
    }
    return "not_signed";
}
