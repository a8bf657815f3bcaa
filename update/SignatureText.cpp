/*
 * Chooses the signature sentence by the check's state, filling the signer's name or the key's
 * identity into the text's placeholder.
 */
#include "update/SignatureText.h"

#include "update/OutcomeText.h"
#include "update/TextTable.h"

std::string SignatureLine(const CSignatureCheck& signature) {
    switch (signature.state) {
        case ESignatureState::Signed:
            return WithPlaceholder(LoadText(kTextSignedBy), "signer", signature.signer);
        case ESignatureState::Untrusted:
            return WithPlaceholder(LoadText(kTextSignedUntrusted), "key", signature.keyId);
        case ESignatureState::Bad:
            return LoadText(kTextBadSignature);
        // NotSigned, and any state the switch does not name, reaches the not-signed text.
        case ESignatureState::NotSigned:
            break;
    }
    return LoadText(kTextNotSigned);
}
