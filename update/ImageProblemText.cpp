/*
 * Maps each image problem to its text-table message through a switch. None, and any value the
 * switch does not name, fall through to an empty string.
 */
#include "update/ImageProblemText.h"

#include "update/TextTable.h"

std::string ImageProblemText(EImageProblem problem) {
    switch (problem) {
        case EImageProblem::AddressWraps:
            return LoadText(kTextImageAddressWraps);
        case EImageProblem::Empty:
            return LoadText(kTextImageEmpty);
        case EImageProblem::PastEndOfFile:
            return LoadText(kTextImagePastEndOfFile);
        case EImageProblem::TooLarge:
            return LoadText(kTextImageTooLarge);
        case EImageProblem::None:
            break;
    }
    return {};
}
