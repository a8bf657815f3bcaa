// A whole update of the in-process emulated gamepad through the Windows window, and the
// system's message boxes and file chooser as the window shows them.
#include <gtest/gtest.h>

// First, so that the common controls' header sees the API that it extends.
#include "common/WindowsApi.h"

#include <commctrl.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <string_view>
#include <vector>

#include "WindowRig.h"
#include "common/WideText.h"
#include "package/FirmwarePackage.h"
#include "ui/win32/ResourceIds.h"
#include "update/ProgramFolder.h"

namespace {
std::string SamplePackage() {
    return GetProgramFolder() + "\\kestrix-sample.dat";
}

// The image of `productId` in the package at `path`, read past the reader's own checks.
std::vector<uint8_t> ImageOf(const std::string& path, uint32_t productId, uint32_t& startAddress) {
    const int32_t offset = FindFirmwareRecord(path, productId);
    FirmwareHeader header;
    if (offset < 0 || !ReadFirmwareHeader(path, offset, header)) {
        return {};
    }
    startAddress = header.startAddress;
    std::ifstream file(std::filesystem::path(Utf8ToWide(path)), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), {});
    const auto first = bytes.begin() + offset + FirmwareHeader::kSize;
    return {first, first + header.imageSize};
}

struct CBoxSeen {
    std::string text;
    EMessageBoxButtons buttons;
    int barPosition;
};

TEST(CWin32UpdateThroughWindow, UpdatesTheGamepadWithTheChosenPackage) {
    std::mutex mutex;
    std::vector<CBoxSeen> boxes;
    std::vector<std::string> chooserCalls;
    CWindowRig* rigSeen = nullptr;
    CWindowRig rig(true, [&](CWin32UpdateWindow& window) {
        CDialogAnswerer answerer;
        answerer.chooseFile = [&](const std::string& folder, const std::string& filterName,
                                  const std::string& pattern) {
            std::lock_guard lock(mutex);
            chooserCalls.push_back(folder + "|" + filterName + "|" + pattern);
            return std::optional<std::string>(SamplePackage());
        };
        answerer.messageBox = [&](const std::string& text, const std::string&,
                                  EMessageBoxButtons buttons) {
            const HWND bar = ::GetDlgItem(rigSeen->Hwnd(), IDC_PROGRESS);
            std::lock_guard lock(mutex);
            boxes.push_back(
                {text, buttons, static_cast<int>(::SendMessageW(bar, PBM_GETPOS, 0, 0))});
            return EMessageBoxAnswer::Ok;
        };
        window.SetDialogAnswerer(answerer);
    });
    rigSeen = &rig;
    ASSERT_TRUE(rig.WaitForTitle(kIdentifiedTitle));
    rig.Window().RunOnWindowThread([&] { rig.Window().ClickUpdateButton(); });
    ASSERT_TRUE(CWindowRig::WaitFor([&] {
        return rig.Window().Dialog().LastRunOutcome() != ERunOutcome::None &&
               ::IsWindowEnabled(rig.Control(IDC_USB_UPDATE));
    }));

    EXPECT_EQ(rig.Window().Dialog().LastRunOutcome(), ERunOutcome::Succeeded);
    std::lock_guard lock(mutex);
    ASSERT_EQ(chooserCalls.size(), 1u);
    EXPECT_NE(chooserCalls[0].find("|Firmware packages (*.dat)|*.dat"), std::string::npos)
        << chooserCalls[0];
    ASSERT_EQ(boxes.size(), 2u);  // the confirmation, then the success
    EXPECT_NE(boxes[0].text.find("New firmware"), std::string::npos) << boxes[0].text;
    EXPECT_NE(boxes[0].buttons, EMessageBoxButtons::Ok);
    EXPECT_NE(boxes[1].text.find("Firmware upgraded!"), std::string::npos) << boxes[1].text;
    EXPECT_EQ(boxes[1].barPosition, 100);
    EXPECT_TRUE(::IsWindowVisible(rig.Control(IDC_STATIC)));

    uint32_t start = 0;
    const std::vector<uint8_t> image = ImageOf(SamplePackage(), 0x1A5C, start);
    ASSERT_FALSE(image.empty());
    const std::vector<uint8_t> flash = rig.Gamepad().Flash();
    ASSERT_GE(flash.size(), start + image.size());
    EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin() + start));
}

// The gamepad comes back from its restart with its old version: the window says that the
// update did not take, and no longer that the firmware was upgraded.
TEST(CWin32UpdateThroughWindow, AReturnWithTheOldVersionTakesTheSuccessLabelAway) {
    CWindowRig rig(
        true,
        [](CWin32UpdateWindow& window) {
            window.SetDialogAnswerer(AnswerEverythingWith(SamplePackage()));
        },
        [](CEmulatorOptions& options) {
            options.restartInto = ERestartInto::UpdateModeOldVersion;
        });
    ASSERT_TRUE(rig.WaitForTitle(kIdentifiedTitle));
    rig.Window().RunOnWindowThread([&] { rig.Window().ClickUpdateButton(); });
    ASSERT_TRUE(CWindowRig::WaitFor([&] { return ::IsWindowVisible(rig.Control(IDC_NOTICE)); }));
    EXPECT_EQ(rig.Window().Dialog().LastRunOutcome(), ERunOutcome::Succeeded);
    EXPECT_NE(rig.Text(IDC_NOTICE).find("the update did not take"), std::string::npos)
        << rig.Text(IDC_NOTICE);
    EXPECT_FALSE(::IsWindowVisible(rig.Control(IDC_STATIC)));
    EXPECT_FALSE(rig.Window().Dialog().LastRunTook());
}

// The box of the window's thread owned by the window, once it is shown.
HWND WaitForBox(CWindowRig& rig) {
    HWND box = nullptr;
    CWindowRig::WaitFor([&] {
        const HWND owner = rig.Hwnd();
        ::EnumThreadWindows(
            ::GetWindowThreadProcessId(owner, nullptr),
            [](HWND window, LPARAM found) {
                if (::GetWindow(window, GW_OWNER) != nullptr && ::IsWindowVisible(window)) {
                    *reinterpret_cast<HWND*>(found) = window;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&box));
        return box != nullptr;
    });
    return box;
}

// True when the box shows an icon (a visible static control holding one).
bool ShowsIcon(HWND box) {
    bool found = false;
    ::EnumChildWindows(
        box,
        [](HWND child, LPARAM result) {
            wchar_t className[16] = {};
            ::GetClassNameW(child, className, 16);
            const LONG_PTR style = ::GetWindowLongPtrW(child, GWL_STYLE);
            if (std::wstring_view(className) == L"Static" && (style & SS_TYPEMASK) == SS_ICON &&
                ::IsWindowVisible(child) && ::SendMessageW(child, STM_GETICON, 0, 0) != 0) {
                *reinterpret_cast<bool*>(result) = true;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

TEST(CWin32UpdateThroughWindow, AnErrorBoxShowsTheErrorIconAndOk) {
    CWindowRig rig(false);
    auto shown = std::async(std::launch::async, [&] {
        rig.Window().ErrorBox("The package cannot be read.", "Kestrix Update v2.10");
    });
    const HWND box = WaitForBox(rig);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(ShowsIcon(box));
    EXPECT_NE(::GetDlgItem(box, IDOK), nullptr);
    EXPECT_EQ(::GetDlgItem(box, IDCANCEL), nullptr);
    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    shown.get();
}

TEST(CWin32UpdateThroughWindow, MessageBoxesHaveTheirDefaultsAndCanBeTakenAway) {
    const struct {
        EMessageBoxButtons buttons;
        int defaultButton;
        int yesButton;     // the button that answers Ok
        int cancelButton;  // the one that answers Cancel, 0 for none
        bool dismiss;      // else the yes button is clicked
        EMessageBoxAnswer answer;
    } kCases[] = {
        {EMessageBoxButtons::OkCancel, IDOK, IDOK, IDCANCEL, false, EMessageBoxAnswer::Ok},
        {EMessageBoxButtons::WarningYesNo, IDNO, IDYES, IDNO, true, EMessageBoxAnswer::Cancel},
        {EMessageBoxButtons::WarningYesNo, IDNO, IDYES, IDNO, false, EMessageBoxAnswer::Ok},
        {EMessageBoxButtons::OkCancel, IDOK, IDOK, IDCANCEL, true, EMessageBoxAnswer::Cancel},
        {EMessageBoxButtons::Ok, IDOK, IDOK, 0, true, EMessageBoxAnswer::Ok},
        {EMessageBoxButtons::OkCancelDefaultCancel, IDCANCEL, IDOK, IDCANCEL, false,
         EMessageBoxAnswer::Ok},
        {EMessageBoxButtons::OkCancelDefaultCancel, IDCANCEL, IDOK, IDCANCEL, true,
         EMessageBoxAnswer::Cancel},
    };
    CWindowRig rig(false);
    for (const auto& c : kCases) {
        SCOPED_TRACE(static_cast<int>(c.buttons) * 10 + (c.dismiss ? 1 : 0));
        auto answer = std::async(std::launch::async, [&] {
            return rig.Window().MessageBox("Stop now?", "Kestrix Update v2.10", c.buttons);
        });
        const HWND box = WaitForBox(rig);
        ASSERT_NE(box, nullptr);
        wchar_t caption[64] = {};
        ::GetWindowTextW(box, caption, 64);
        EXPECT_EQ(WideToUtf8(caption), "Kestrix Update v2.10");
        const LONG_PTR defaultStyle =
            ::GetWindowLongPtrW(::GetDlgItem(box, c.defaultButton), GWL_STYLE);
        EXPECT_EQ(defaultStyle & BS_TYPEMASK, BS_DEFPUSHBUTTON);
        EXPECT_NE(::GetDlgItem(box, c.yesButton), nullptr);
        if (c.cancelButton != 0) {
            EXPECT_NE(::GetDlgItem(box, c.cancelButton), nullptr);
        }
        EXPECT_EQ(::GetDlgItem(box, IDCANCEL) != nullptr, c.cancelButton == IDCANCEL);
        EXPECT_EQ(ShowsIcon(box), c.buttons == EMessageBoxButtons::WarningYesNo);
        if (c.dismiss) {
            rig.Window().RunOnWindowThread([&] { rig.Window().DismissMessageBox(); });
        } else {
            ::PostMessageW(box, WM_COMMAND, c.yesButton, 0);
        }
        ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        EXPECT_EQ(answer.get(), c.answer);
    }
}
}  // namespace

// Windows asks every window before log-off or shutdown: during a transfer the window says no
// (and gives Windows its reason to show), before and after it says yes.
TEST(CWin32UpdateThroughWindow, EndOfSessionWaitsForTheTransferOnly) {
    std::atomic<LRESULT> answerBeforeRun{-1};
    CWindowRig* rigSeen = nullptr;
    CWindowRig rig(
        true,
        [&](CWin32UpdateWindow& window) {
            CDialogAnswerer answerer;
            answerer.chooseFile = [](const std::string&, const std::string&, const std::string&) {
                return std::optional<std::string>(SamplePackage());
            };
            answerer.messageBox = [&](const std::string&, const std::string&, EMessageBoxButtons) {
                // The confirmation: nothing has been sent yet.
                if (answerBeforeRun == -1) {
                    answerBeforeRun = ::SendMessageW(rigSeen->Hwnd(), WM_QUERYENDSESSION, 0, 0);
                }
                return EMessageBoxAnswer::Ok;
            };
            window.SetDialogAnswerer(answerer);
        },
        [](CEmulatorOptions& options) { options.latencyMs = 2; });  // seconds of transfer
    rigSeen = &rig;
    ASSERT_TRUE(rig.WaitForTitle(kIdentifiedTitle));
    EXPECT_EQ(::SendMessageW(rig.Hwnd(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
    rig.Window().RunOnWindowThread([&] { rig.Window().ClickUpdateButton(); });
    ASSERT_TRUE(
        CWindowRig::WaitFor([&] { return rig.Gamepad().Snapshot().stats.blocksWritten > 0; }));
    ASSERT_TRUE(rig.Window().Dialog().IsTransferring());
    EXPECT_EQ(::SendMessageW(rig.Hwnd(), WM_QUERYENDSESSION, 0, 0), FALSE);
    EXPECT_EQ(::SendMessageW(rig.Hwnd(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), FALSE);
    ASSERT_TRUE(CWindowRig::WaitFor([&] {
        return rig.Window().Dialog().LastRunOutcome() != ERunOutcome::None &&
               ::IsWindowEnabled(rig.Control(IDC_USB_UPDATE));
    }));
    EXPECT_EQ(rig.Window().Dialog().LastRunOutcome(), ERunOutcome::Succeeded);
    EXPECT_EQ(answerBeforeRun, TRUE);
    EXPECT_EQ(::SendMessageW(rig.Hwnd(), WM_QUERYENDSESSION, 0, 0), TRUE);
}

namespace {
// The text of a message box (its static text control).
std::string BoxText(HWND box) {
    wchar_t text[1024] = {};
    ::GetDlgItemTextW(box, 0xFFFF, text, 1024);
    return WideToUtf8(text);
}

// A visible box of the window's thread whose text holds `part`, once one is shown; null when
// none is within the rig's wait.
HWND WaitForBoxWith(CWindowRig& rig, const std::string& part) {
    struct CSearch {
        const std::string* part;
        HWND found;
    } search{&part, nullptr};
    CWindowRig::WaitFor([&] {
        ::EnumThreadWindows(
            ::GetWindowThreadProcessId(rig.Hwnd(), nullptr),
            [](HWND window, LPARAM context) {
                auto& s = *reinterpret_cast<CSearch*>(context);
                if (::GetWindow(window, GW_OWNER) != nullptr && ::IsWindowVisible(window) &&
                    BoxText(window).find(*s.part) != std::string::npos) {
                    s.found = window;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found != nullptr;
    });
    return search.found;
}

// Closing the window during the transfer asks whether to stop. Left open, the question goes away
// by itself when the transfer ends, before the success box opens; once that is answered, the
// window closes, as the user asked.
TEST(CWin32UpdateThroughWindow, TheStopQuestionGoesAwayWhenTheTransferEnds) {
    CWindowRig rig(
        true,
        [](CWin32UpdateWindow& window) {
            CDialogAnswerer answerer;  // the boxes are the system's
            answerer.chooseFile = [](const std::string&, const std::string&, const std::string&) {
                return std::optional<std::string>(SamplePackage());
            };
            window.SetDialogAnswerer(answerer);
        },
        [](CEmulatorOptions& options) { options.latencyMs = 1; });
    ASSERT_TRUE(rig.WaitForTitle(kIdentifiedTitle));
    rig.Window().RunOnWindowThread([&] { rig.Window().ClickUpdateButton(); });
    const HWND confirmation = WaitForBoxWith(rig, "New firmware");
    ASSERT_NE(confirmation, nullptr);
    ::PostMessageW(confirmation, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(rig.Gamepad().WaitUntil(
        [](const CEmulatorSnapshot& s) { return s.stats.blocksWritten >= 5; },
        CWindowRig::kGenerousWait));

    ::PostMessageW(rig.Hwnd(), WM_CLOSE, 0, 0);
    const HWND question = WaitForBoxWith(rig, "Stop it and close?");
    ASSERT_NE(question, nullptr);
    EXPECT_NE(::GetDlgItem(question, IDYES), nullptr);
    EXPECT_EQ(::GetWindowLongPtrW(::GetDlgItem(question, IDNO), GWL_STYLE) & BS_TYPEMASK,
              BS_DEFPUSHBUTTON);
    EXPECT_TRUE(ShowsIcon(question));

    const HWND success = WaitForBoxWith(rig, "Firmware upgraded!");
    ASSERT_NE(success, nullptr);
    EXPECT_FALSE(::IsWindow(question) && ::IsWindowVisible(question))
        << "the stop question is still open under the success box";
    EXPECT_TRUE(::IsWindow(rig.Hwnd()));
    ::PostMessageW(success, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(rig.WaitUntilClosed());
    EXPECT_EQ(rig.Window().Dialog().LastRunOutcome(), ERunOutcome::Succeeded);
    if (::IsWindow(question)) {  // a question left behind would keep the window's thread
        ::PostMessageW(question, WM_COMMAND, IDNO, 0);
    }
}
}  // namespace

namespace {
// The bar's pixels as the screen shows them now, not painted anew.
std::vector<COLORREF> ShownPixels(HWND bar) {
    RECT client{};
    ::GetClientRect(bar, &client);
    std::vector<COLORREF> pixels;
    const HDC dc = ::GetDC(bar);
    for (int y = 0; y < client.bottom; ++y) {
        for (int x = 0; x < client.right; ++x) {
            pixels.push_back(::GetPixel(dc, x, y));
        }
    }
    ::ReleaseDC(bar, dc);
    return pixels;
}

// The gamepad erases (the bar busy, its block moving) and then never answers the begin: once
// the run has said so, the bar is empty again, as it paints itself at 0, with nothing left of
// the moving block.
TEST(CWin32UpdateThroughWindow, AFailedBeginLeavesAnEmptyBar) {
    CWindowRig rig(
        true,
        [](CWin32UpdateWindow& window) {
            window.SetDialogAnswerer(AnswerEverythingWith(SamplePackage()));
        },
        [](CEmulatorOptions& options) { options.faults.leaveAt = ELeavePoint::Begin; });
    ASSERT_TRUE(rig.WaitForTitle(kIdentifiedTitle));
    const HWND bar = rig.Control(IDC_PROGRESS);
    bool sawBusy = false;
    rig.Window().RunOnWindowThread([&] { rig.Window().ClickUpdateButton(); });
    ASSERT_TRUE(CWindowRig::WaitFor([&] {
        sawBusy = sawBusy || (::GetWindowLongPtrW(bar, GWL_STYLE) & PBS_MARQUEE) != 0;
        return rig.Window().Dialog().LastRunOutcome() != ERunOutcome::None;
    }));
    EXPECT_EQ(rig.Window().Dialog().LastRunOutcome(), ERunOutcome::BeginFailed);
    EXPECT_TRUE(sawBusy);
    EXPECT_EQ(::GetWindowLongPtrW(bar, GWL_STYLE) & PBS_MARQUEE, 0);
    EXPECT_EQ(::SendMessageW(bar, PBM_GETPOS, 0, 0), 0);

    rig.Window().RunOnWindowThread([&] { ::UpdateWindow(bar); });  // what is due is painted
    const std::vector<COLORREF> shown = ShownPixels(bar);
    rig.Window().RunOnWindowThread([&] {
        ::InvalidateRect(bar, nullptr, TRUE);
        ::UpdateWindow(bar);
    });
    const std::vector<COLORREF> empty = ShownPixels(bar);
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(shown == empty) << "the bar still shows what it showed while busy";
}
}  // namespace
