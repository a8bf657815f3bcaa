#pragma once

#include <string>

#include "package/FirmwarePackage.h"

// Why an image cannot be sent, in the words every front end uses (the text table's); empty for
// EImageProblem::None.
std::string ImageProblemText(EImageProblem problem);
