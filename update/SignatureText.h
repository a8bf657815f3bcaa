#pragma once

#include <string>

#include "package/PackageSignature.h"

// The package's signature in one sentence, as the confirmation and `inspect` say it: "Signed by
// NAME.", "Not signed.", signed by a key this computer does not trust, or one that does not
// match.
std::string SignatureLine(const CSignatureCheck& signature);
