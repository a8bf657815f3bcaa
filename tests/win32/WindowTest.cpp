// The Windows update window as a user meets it: its texts, its layout from the dialog
// template, closing, device arrival and removal, and the notice and busy states.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

// First, so that the common controls' header sees the API that it extends.
#include "common/WindowsApi.h"

#include <commctrl.h>
#include <dbt.h>
#include <oleacc.h>

#include "WindowRig.h"
#include "common/WideText.h"
#include "res/DialogLayout.h"
#include "ui/win32/ResourceIds.h"
#include "update/OutcomeText.h"
#include "update/TextTable.h"

namespace {
bool IsVisible(HWND control) {
    // The style's WS_VISIBLE bit is read directly, so the control's own flag counts whether or not
    // its parent is shown, unlike IsWindowVisible.
    return (::GetWindowLongPtrW(control, GWL_STYLE) & WS_VISIBLE) != 0;
}

// `text` without the line breaks that the window put in.
std::string Unbroken(std::string text) {
    // Erase-remove drops every '\n', so the comparison ignores where the breaks fell.
    text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
    return text;
}

TEST(CWin32Window, StartsWithTheTextsOfTheTextTableAndNoGamepad) {
    // Unplugged, so the title is the plain one and the button starts disabled. The success label
    // already holds its text but stays hidden.
    CWindowRig rig(false);
    ASSERT_TRUE(rig.WaitForTitle(kPlainTitle)) << rig.Title();
    EXPECT_EQ(rig.Text(IDC_USB_UPDATE), "USB Update");
    EXPECT_FALSE(::IsWindowEnabled(rig.Control(IDC_USB_UPDATE)));
    EXPECT_EQ(rig.Text(IDC_INFO_TEXT), LoadText(kTextInstructions));
    EXPECT_EQ(rig.Text(IDC_STATIC), "Firmware upgraded!");
    EXPECT_FALSE(IsVisible(rig.Control(IDC_STATIC)));
    EXPECT_FALSE(IsVisible(rig.Control(IDC_NOTICE)));
    // PBM_GETRANGE fills both limits into the struct; its wParam only chooses which limit the
    // return value carries.
    PBRANGE range{};
    ::SendMessageW(rig.Control(IDC_PROGRESS), PBM_GETRANGE, FALSE,
                   reinterpret_cast<LPARAM>(&range));
    EXPECT_EQ(range.iLow, 0);
    EXPECT_EQ(range.iHigh, 100);
    EXPECT_EQ(::SendMessageW(rig.Control(IDC_PROGRESS), PBM_GETPOS, 0, 0), 0);
}

TEST(CWin32Window, HasTheTemplatesFixedFrameSizeAndPlacesCentredOnTheScreen) {
    CWindowRig rig(false);
    const LONG_PTR style = ::GetWindowLongPtrW(rig.Hwnd(), GWL_STYLE);
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU), WS_CAPTION | WS_SYSMENU);
    EXPECT_EQ(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0);
    EXPECT_NE(::GetWindowLongPtrW(rig.Hwnd(), GWL_EXSTYLE) & WS_EX_APPWINDOW, 0);

    RECT client{};
    ::GetClientRect(rig.Hwnd(), &client);
    // With left and top at 0, ToPixels gives the width and height in right and bottom. The client
    // rectangle's left and top are always 0, so its right and bottom compare directly.
    const RECT size = rig.ToPixels(0, 0, DialogLayout::kClientWidth, DialogLayout::kClientHeight);
    EXPECT_EQ(client.right, size.right);
    EXPECT_EQ(client.bottom, size.bottom);

    RECT window{};
    ::GetWindowRect(rig.Hwnd(), &window);
    MONITORINFO monitor{sizeof monitor, {}, {}, 0};
    ::GetMonitorInfoW(::MonitorFromWindow(rig.Hwnd(), MONITOR_DEFAULTTOPRIMARY), &monitor);
    // Centring is compared through the sums of the opposite edges, which are twice the midpoints,
    // so nothing is halved. For example, a work area 0..1920 and a window 660..1260 both sum to
    // 1920. The tolerance of 1 allows for an odd pixel left over.
    EXPECT_NEAR(window.left + window.right, monitor.rcWork.left + monitor.rcWork.right, 1);
    EXPECT_NEAR(window.top + window.bottom, monitor.rcWork.top + monitor.rcWork.bottom, 1);
}

TEST(CWin32Window, PlacesTheControlsWhereTheTemplateSaysInTheDialogsOwnUnits) {
    CWindowRig rig(false);
    const struct {
        int id;
        CDialogRect units;
    } kControls[] = {
        {IDC_PROGRESS, DialogLayout::kProgressBar},
        {IDC_USB_UPDATE, DialogLayout::kUpdateButton},
        {IDC_STATIC, DialogLayout::kSuccessLabel},
        {IDC_INFO_TEXT, DialogLayout::kInstructions},
    };
    for (const auto& control : kControls) {
        SCOPED_TRACE(control.id);
        const CDialogRect& u = control.units;
        // ToPixels and ClientRect both return left, top, width, height, so the four fields are
        // compared one by one.
        const RECT expected = rig.ToPixels(u.left, u.top, u.width, u.height);
        const RECT actual = rig.ClientRect(control.id);
        EXPECT_EQ(actual.left, expected.left);
        EXPECT_EQ(actual.top, expected.top);
        EXPECT_EQ(actual.right, expected.right);    // width
        EXPECT_EQ(actual.bottom, expected.bottom);  // height
    }
    // The tab order is the template's: the button is the only stop.
    EXPECT_EQ(::GetNextDlgTabItem(rig.Hwnd(), nullptr, FALSE), nullptr);
}

TEST(CWin32Window, FollowsTheGamepadBeingUnpluggedAndPluggedIn) {
    CWindowRig rig(true);
    ASSERT_TRUE(rig.WaitForTitle(kIdentifiedTitle)) << rig.Title();
    EXPECT_TRUE(::IsWindowEnabled(rig.Control(IDC_USB_UPDATE)));

    rig.Gamepad().Unplug();
    EXPECT_TRUE(rig.WaitForTitle(kPlainTitle)) << rig.Title();
    // The disabling is polled instead of read once, because the window reacts to the unplug on its
    // own thread.
    EXPECT_TRUE(
        CWindowRig::WaitFor([&] { return !::IsWindowEnabled(rig.Control(IDC_USB_UPDATE)); }));

    // PlugIn reports failure by returning false. Asserting here stops the test before it waits for
    // a title that would never come.
    ASSERT_TRUE(rig.Gamepad().PlugIn());
    EXPECT_TRUE(rig.WaitForTitle(kIdentifiedTitle)) << rig.Title();
    EXPECT_TRUE(::IsWindowEnabled(rig.Control(IDC_USB_UPDATE)));
}

// As the system sends it for its own HID devices, before the in-process gamepad's event (which
// waits for the window thread, busy in the task) can be drained.
TEST(CWin32Window, TheSystemsDeviceChangeMessageReachesTheDialog) {
    CWindowRig rig(true);
    ASSERT_TRUE(rig.WaitForTitle(kIdentifiedTitle));
    LRESULT result = 0;
    std::string title;
    // The lambda runs on the window thread, so the window cannot drain the gamepad's own event
    // while the lambda runs. A plain title read right after SendMessage therefore shows that the
    // WM_DEVICECHANGE handler alone noticed the removal, returning TRUE.
    rig.Window().RunOnWindowThread([&] {
        rig.Gamepad().Unplug();
        result = ::SendMessageW(rig.Hwnd(), WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, 0);
        title = rig.Title();
    });
    EXPECT_EQ(result, TRUE);
    EXPECT_EQ(title, kPlainTitle);
}

TEST(CWin32Window, ClosesByTheCloseBoxEscapeAndEnterAwayFromTheButton) {
    const struct {
        const char* name;
        UINT message;
        WPARAM wParam;
    } kWays[] = {
        {"close box", WM_SYSCOMMAND, SC_CLOSE},
        {"Escape", WM_KEYDOWN, VK_ESCAPE},
        {"Enter", WM_KEYDOWN, VK_RETURN},
    };
    for (const auto& way : kWays) {
        // Each way gets a fresh rig because each one closes its window. The rig's destructor then
        // finds the thread ended and posts nothing.
        SCOPED_TRACE(way.name);
        CWindowRig rig(false);  // no gamepad: the button is disabled and cannot hold the focus
        ASSERT_TRUE(rig.WaitForTitle(kPlainTitle));
        ::PostMessageW(rig.Hwnd(), way.message, way.wParam, 0);
        EXPECT_TRUE(rig.WaitUntilClosed());
    }
}

TEST(CWin32Window, EnterOnTheFocusedButtonStartsAnUpdate) {
    std::atomic<int> choosers{0};
    CWindowRig rig(true, [&](CWin32UpdateWindow& window) {
        // The hook runs before the window starts. The chooser answer counts its calls and returns
        // an empty optional, which the dialog takes as a cancelled chooser.
        window.SetDialogAnswerer(
            {{}, [&](const std::string&, const std::string&, const std::string&) {
                 ++choosers;
                 return std::optional<std::string>();
             }});
    });
    ASSERT_TRUE(rig.WaitForTitle(kIdentifiedTitle));
    // SetFocus only works on a window of the calling thread's message queue, hence it is run on
    // the window thread.
    rig.Window().RunOnWindowThread([&] { ::SetFocus(rig.Control(IDC_USB_UPDATE)); });
    ::PostMessageW(rig.Control(IDC_USB_UPDATE), WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_TRUE(CWindowRig::WaitFor(
        [&] { return rig.Window().Dialog().LastRunOutcome() == ERunOutcome::ChooserCancelled; }));
    EXPECT_EQ(choosers, 1);
    // Unlike Enter away from the button, this Enter must not close the window. After 300 ms it
    // must still be open.
    EXPECT_FALSE(rig.WaitUntilClosed(std::chrono::milliseconds(300)));
}

TEST(CWin32Window, ANoticeIsShownInFullAndTheWindowMakesRoomForIt) {
    CWindowRig rig(false);
    RECT before{};
    ::GetClientRect(rig.Hwnd(), &before);
    const RECT buttonBefore = rig.ClientRect(IDC_USB_UPDATE);
    const std::string hint = LoadText(kTextAccessDeniedHint);
    rig.Window().ShowNotice(hint);

    const HWND notice = rig.Control(IDC_NOTICE);
    EXPECT_TRUE(IsVisible(notice));
    EXPECT_EQ(Unbroken(rig.Text(IDC_NOTICE)), hint);
    // The notice's ClientRect has its width in right and its height in bottom.
    const RECT area = rig.ClientRect(IDC_NOTICE);
    // Width is fixed to the notice's width and height starts at 0. DT_CALCRECT then grows the
    // bottom to the height the wrapped text needs.
    RECT needed{0, 0, area.right, 0};
    const HDC dc = ::GetDC(notice);
    ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(notice, WM_GETFONT, 0, 0)));
    const std::wstring wide = Utf8ToWide(hint);
    ::DrawTextW(dc, wide.c_str(), -1, &needed, DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL);
    ::ReleaseDC(notice, dc);
    EXPECT_GE(area.bottom, needed.bottom);
    const RECT label = rig.ClientRect(IDC_STATIC);
    const RECT button = rig.ClientRect(IDC_USB_UPDATE);
    // The notice's top plus its height is its bottom edge, which must not reach into the success
    // label.
    EXPECT_LE(area.top + area.bottom, label.top);
    RECT client{};
    ::GetClientRect(rig.Hwnd(), &client);
    // The gap below the button stays the same, so the window grew by the notice's room and moved
    // the button down with it.
    EXPECT_EQ(client.bottom - (button.top + button.bottom),
              before.bottom - (buttonBefore.top + buttonBefore.bottom));

    // An empty notice hides the control and restores both the client height and the button's
    // position.
    rig.Window().ShowNotice("");
    EXPECT_FALSE(IsVisible(notice));
    ::GetClientRect(rig.Hwnd(), &client);
    EXPECT_EQ(client.bottom, before.bottom);
    EXPECT_EQ(rig.ClientRect(IDC_USB_UPDATE).top, buttonBefore.top);
}

// A package's path longer than a line breaks after one of its separators, never after "C:" or
// "C:\" as the control's own breaking did; each line fits the notice.
TEST(CWin32Window, ANoticeBreaksAPackagesPathAfterASeparator) {
    CWindowRig rig(false);
    // The path is far longer than one notice line, so it must break somewhere inside.
    const std::string path =
        "C:\\Users\\kestrix.tester\\Downloads\\FirmwareArchive2026\\"
        "GamePadUpdatesForTheOffice\\Version1.50Revision5\\firmware.dat";
    const std::string text =
        WithPlaceholder(LoadText(kTextLastUpdateIncompleteAt), "package", path);
    rig.Window().ShowNotice(text);

    const std::string shown = rig.Text(IDC_NOTICE);
    EXPECT_EQ(Unbroken(shown), text);
    // Neither the bare drive nor the drive with its separator may end a line.
    EXPECT_EQ(shown.find("C:\n"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("C:\\\n"), std::string::npos) << shown;
    const HWND notice = rig.Control(IDC_NOTICE);
    const HDC dc = ::GetDC(notice);
    ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(notice, WM_GETFONT, 0, 0)));
    size_t pathBreaks = 0;
    size_t start = 0;
    // The loop walks the lines between '\n's. The condition `start <= size` lets the last piece be
    // handled, and setting start to size + 1 ends the loop. For "a\nb": end 1 gives "a" and start
    // 2; then end is npos, giving "b" and start 4, which is past 3.
    for (size_t end = shown.find('\n'); start <= shown.size(); end = shown.find('\n', start)) {
        // With npos as the length, substr takes the rest of the text.
        const std::string line = shown.substr(start, end == std::string::npos ? end : end - start);
        const std::wstring wide = Utf8ToWide(line);
        RECT bounds{0, 0, 0, 0};
        ::DrawTextW(dc, wide.c_str(), -1, &bounds, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
        EXPECT_LE(bounds.right, rig.ClientRect(IDC_NOTICE).right) << line;
        // Only a line that ends at a break and finishes with '\\' counts as a break inside the
        // path.
        pathBreaks += end != std::string::npos && line.back() == '\\' ? 1 : 0;
        start = end == std::string::npos ? shown.size() + 1 : end + 1;
    }
    ::ReleaseDC(notice, dc);
    EXPECT_GE(pathBreaks, 1U) << shown;
}

TEST(CWin32Window, TheBusyBarIsAMarqueeUntilTheNextProgress) {
    CWindowRig rig(false);
    const HWND bar = rig.Control(IDC_PROGRESS);
    // The busy state switches the bar to marquee style; the next SetProgress must switch it back
    // and set the position to 40.
    rig.Window().ShowBusy(true);
    EXPECT_NE(::GetWindowLongPtrW(bar, GWL_STYLE) & PBS_MARQUEE, 0);
    rig.Window().SetProgress(40, 400, 1000);
    EXPECT_EQ(::GetWindowLongPtrW(bar, GWL_STYLE) & PBS_MARQUEE, 0);
    EXPECT_EQ(::SendMessageW(bar, PBM_GETPOS, 0, 0), 40);
}

TEST(CWin32Window, TheStringTableHoldsTheBuiltInTexts) {
    int found = 0;
    // Scans 100 ids from the base. An id missing from the resources leaves the buffer empty, so
    // the built-in table must give empty text for it as well.
    for (int number = kTextResourceBase; number < kTextResourceBase + 100; ++number) {
        SCOPED_TRACE(number);
        wchar_t buffer[2048] = {};
        ::LoadStringW(::GetModuleHandleW(nullptr), static_cast<UINT>(number), buffer, 2048);
        const std::string text = WideToUtf8(buffer);
        EXPECT_EQ(text, FindText(BuiltInTextTable(), number));
        found += text.empty() ? 0 : 1;
    }
    // At least 15 of the scanned ids must carry text, so an empty string table does not pass.
    EXPECT_GE(found, 15);
}
}  // namespace

namespace {
std::string MsaaName(HWND control) {
    IAccessible* accessible = nullptr;
    // Asks for the control's client accessible object, the one through which screen readers read
    // its name.
    if (FAILED(::AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT),
                                            __uuidof(IAccessible),
                                            reinterpret_cast<void**>(&accessible)))) {
        // A distinct marker, so a missing object is not mistaken for an empty name.
        return "(no IAccessible)";
    }
    VARIANT self{};
    self.vt = VT_I4;
    // CHILDID_SELF asks for the object's own name, not that of a child.
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    const HRESULT result = accessible->get_accName(self, &name);
    accessible->Release();
    // The name is copied to UTF-8 before SysFreeString releases it. SysFreeString accepts a null
    // BSTR when get_accName gave none.
    const std::string text = SUCCEEDED(result) && name != nullptr ? WideToUtf8(name) : "";
    ::SysFreeString(name);
    return text;
}
}  // namespace

// Screen readers name a control without text after the static text before it; the texts show
// '&' as it is; the button stays the only stop of Tab.
TEST(CWin32Window, EveryControlHasANameForScreenReadersAndTheButtonIsTheOnlyTabStop) {
    CWindowRig rig(true);
    ASSERT_TRUE(rig.WaitForTitle(kIdentifiedTitle)) << rig.Title();
    const HWND bar = rig.Control(IDC_PROGRESS);
    // GW_HWNDPREV returns the previous sibling in z-order, which for a dialog is the template's
    // order. The label must directly precede the bar, so screen readers take its text as the bar's
    // name.
    const HWND label = ::GetWindow(bar, GW_HWNDPREV);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(::GetDlgCtrlID(label), IDC_PROGRESS_LABEL);
    wchar_t className[32] = {};
    ::GetClassNameW(label, className, 32);
    EXPECT_EQ(std::wstring(className), L"Static");
    EXPECT_EQ(rig.Text(IDC_PROGRESS_LABEL), LoadText(kTextProgressName));
    EXPECT_EQ(rig.Text(IDC_PROGRESS), LoadText(kTextProgressName));
    // No sibling before the label means it is the first child.
    EXPECT_EQ(::GetWindow(label, GW_HWNDPREV), nullptr) << "the label is not the first child";
    EXPECT_EQ(MsaaName(bar), LoadText(kTextProgressName));
    EXPECT_EQ(MsaaName(rig.Control(IDC_USB_UPDATE)), "USB Update");

    for (const int id : {IDC_PROGRESS_LABEL, IDC_STATIC, IDC_INFO_TEXT, IDC_NOTICE}) {
        SCOPED_TRACE(id);
        // SS_NOPREFIX makes the static controls show '&' as it is, instead of taking it as a
        // mnemonic.
        EXPECT_NE(::GetWindowLongPtrW(rig.Control(id), GWL_STYLE) & SS_NOPREFIX, 0);
    }

    const HWND button = rig.Control(IDC_USB_UPDATE);
    ASSERT_TRUE(::IsWindowEnabled(button));
    // Forward from none, forward from the button and backward from the button all land on the
    // button, so no other control is a tab stop. The gamepad is plugged in, so the button is
    // enabled and can take the focus.
    EXPECT_EQ(::GetNextDlgTabItem(rig.Hwnd(), nullptr, FALSE), button);
    EXPECT_EQ(::GetNextDlgTabItem(rig.Hwnd(), button, FALSE), button);
    EXPECT_EQ(::GetNextDlgTabItem(rig.Hwnd(), button, TRUE), button);
}
