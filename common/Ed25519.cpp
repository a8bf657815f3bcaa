/*
 * Checks an Ed25519 signature by building libgcrypt S-expressions for the key, the signature and
 * the message, then calling gcry_pk_verify. A failed build counts as an invalid signature.
 */
#include "common/Ed25519.h"

#include <gcrypt.h>

#include "common/Gcrypt.h"

namespace {

// Owns one S-expression.
struct CSexp {
    // Released by the destructor on every return path, whether or not it was built.
    gcry_sexp_t value = nullptr;
    ~CSexp() { gcry_sexp_release(value); }
};

}  // namespace

bool VerifyEd25519(const std::array<uint8_t, 32>& publicKey,
                   const std::array<uint8_t, 64>& signature, const uint8_t* message,
                   size_t length) {
    EnsureGcryptReady();
    CSexp key;
    CSexp sig;
    CSexp data;
    const int keyLength = static_cast<int>(publicKey.size());
    // The 64-byte signature splits into R (bytes 0–31) and S (bytes 32–63).
    const int halfLength = static_cast<int>(signature.size() / 2);
    // The builds run in order, and the first failure skips the rest. The message goes in whole;
    // with the eddsa flag, libgcrypt hashes it with SHA-512 itself.
    if (gcry_sexp_build(&key.value, nullptr,
                        "(public-key (ecc (curve Ed25519) (flags eddsa) (q %b)))", keyLength,
                        publicKey.data()) != 0 ||
        gcry_sexp_build(&sig.value, nullptr, "(sig-val (eddsa (r %b) (s %b)))", halfLength,
                        signature.data(), halfLength, signature.data() + halfLength) != 0 ||
        gcry_sexp_build(&data.value, nullptr, "(data (flags eddsa) (hash-algo sha512) (value %b))",
                        static_cast<int>(length), message) != 0) {
        return false;
    }
    return gcry_pk_verify(sig.value, data.value, key.value) == 0;
}
