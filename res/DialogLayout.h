#pragma once

// The update window's layout in dialog units: a horizontal unit is a quarter of the dialog
// font's average character width, a vertical unit an eighth of its height, so the window
// keeps its proportions with any font.

struct CDialogRect {
    int left;
    int top;
    int width;
    int height;
};

namespace DialogLayout {
constexpr int kClientWidth = 240;
constexpr int kClientHeight = 138;
// The dialog font's size in points.
constexpr int kFontPointSize = 9;

constexpr CDialogRect kProgressBar{7, 7, 226, 14};
constexpr CDialogRect kInstructions{7, 25, 226, 55};
constexpr CDialogRect kSuccessLabel{80, 91, 85, 12};
// Not a control of the dialog template: where a notice the user must read in full appears.
constexpr CDialogRect kNotice{7, 78, 226, 30};
constexpr CDialogRect kUpdateButton{7, 109, 226, 22};
}  // namespace DialogLayout
