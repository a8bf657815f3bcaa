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
    EXPECT_NE(chooserCalls[0].find("|File type(*.dat)|*.dat"), std::string::npos)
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

TEST(CWin32UpdateThroughWindow, MessageBoxesHaveTheirDefaultsAndCanBeTakenAway) {
    const struct {
        EMessageBoxButtons buttons;
        int defaultButton;
        bool dismiss;  // else OK is clicked
        EMessageBoxAnswer answer;
    } kCases[] = {
        {EMessageBoxButtons::OkCancel, IDOK, false, EMessageBoxAnswer::Ok},
        {EMessageBoxButtons::OkCancelDefaultCancel, IDCANCEL, true, EMessageBoxAnswer::Cancel},
        {EMessageBoxButtons::OkCancel, IDOK, true, EMessageBoxAnswer::Cancel},
        {EMessageBoxButtons::Ok, IDOK, true, EMessageBoxAnswer::Ok},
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
        EXPECT_EQ(::GetDlgItem(box, IDCANCEL) != nullptr, c.buttons != EMessageBoxButtons::Ok);
        if (c.dismiss) {
            rig.Window().RunOnWindowThread([&] { rig.Window().DismissMessageBox(); });
        } else {
            ::PostMessageW(box, WM_COMMAND, IDOK, 0);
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
        2);  // 1425 blocks: seconds of transfer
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
