#pragma once

#include <functional>
#include <optional>
#include <string>

#include "update/UpdateView.h"

// Answers the window's message boxes and file chooser in place of a person, for tests and the
// demo's autoplay. A member left empty lets the real box or chooser show. Called on the window
// thread.
struct CDialogAnswerer {
    std::function<EMessageBoxAnswer(const std::string& text, const std::string& caption,
                                    EMessageBoxButtons buttons)>
        messageBox;
    std::function<std::optional<std::string>(
        const std::string& folder, const std::string& filterName, const std::string& pattern)>
        chooseFile;
};

// The demo's autoplay: every box answered OK, the chooser answered with `package`.
inline CDialogAnswerer AnswerEverythingWith(const std::string& package) {
    CDialogAnswerer answerer;
    answerer.messageBox = [](const std::string&, const std::string&, EMessageBoxButtons) {
        return EMessageBoxAnswer::Ok;
    };
    answerer.chooseFile = [package](const std::string&, const std::string&, const std::string&) {
        return std::optional<std::string>(package);
    };
    return answerer;
}
