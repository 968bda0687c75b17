// The framework's windows: a control taken over by subclassing gives its
// messages to our WindowProc and, when we let go, keeps the subclasses
// others installed through the same chain, in whichever order they came
// and go.
#include "win/Text.h"
#include "win/Window.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

constexpr UINT kProbe = WM_APP + 7;

// Counts the probe message and passes everything on.
class CountingWindow : public Window
{
  public:
    int probes = 0;
    bool released = false;

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == kProbe)
            ++probes;
        return Window::WindowProc(message, wParam, lParam);
    }
    void OnFinalRelease() override { released = true; }
};

// Somebody else's subclass of the same control, through the common
// controls' chain.
constexpr UINT_PTR kTheirId = 9;
int s_theirProbes = 0;

LRESULT CALLBACK TheirSubclass(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                               DWORD_PTR)
{
    if (message == kProbe)
        ++s_theirProbes;
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

// Who subclasses the control first, and who lets go of it first.
struct Order
{
    bool oursInstalledFirst;
    bool oursRemovedFirst;
    const char* name;
};

class Subclassing : public testing::TestWithParam<Order>
{
  protected:
    void SetUp() override
    {
        s_theirProbes = 0;
        edit = CreateWindowExW(0, L"EDIT", L"", WS_POPUP, 0, 0, 100, 20, nullptr, nullptr, nullptr,
                               nullptr);
        ASSERT_TRUE(edit);
    }
    void TearDown() override
    {
        if (IsWindow(edit))
            DestroyWindow(edit);
    }
    // Whether the control still does its own work: an edit keeps its text.
    bool ControlWorks()
    {
        SetText(edit, "12.05.2026");
        return GetText(edit) == "12.05.2026";
    }
    HWND edit = nullptr;
};

TEST_P(Subclassing, EachLetsGoWithoutCuttingOffTheOther)
{
    const Order order = GetParam();
    auto ours = std::make_unique<CountingWindow>();
    if (order.oursInstalledFirst) {
        ASSERT_TRUE(ours->Subclass(edit));
    }
    ASSERT_TRUE(SetWindowSubclass(edit, TheirSubclass, kTheirId, 0));
    if (!order.oursInstalledFirst) {
        ASSERT_TRUE(ours->Subclass(edit));
    }
    EXPECT_EQ(Window::FromHandle(edit), ours.get());
    SendMessageW(edit, kProbe, 0, 0);
    EXPECT_EQ(ours->probes, 1);
    EXPECT_EQ(s_theirProbes, 1);

    if (order.oursRemovedFirst) {
        ours.reset(); // lets go of the control, which lives on
        EXPECT_EQ(Window::FromHandle(edit), nullptr);
        SendMessageW(edit, kProbe, 0, 0);
        EXPECT_EQ(s_theirProbes, 2) << "their subclass was cut off";
        EXPECT_TRUE(RemoveWindowSubclass(edit, TheirSubclass, kTheirId));
    } else {
        EXPECT_TRUE(RemoveWindowSubclass(edit, TheirSubclass, kTheirId));
        SendMessageW(edit, kProbe, 0, 0);
        EXPECT_EQ(ours->probes, 2) << "our subclass was cut off";
        EXPECT_EQ(s_theirProbes, 1);
        ours.reset();
    }
    SendMessageW(edit, kProbe, 0, 0);
    EXPECT_TRUE(ControlWorks());
}

TEST_P(Subclassing, AControlDestroyedUnderUsIsLetGo)
{
    CountingWindow ours;
    ASSERT_TRUE(ours.Subclass(edit));
    ASSERT_TRUE(SetWindowSubclass(edit, TheirSubclass, kTheirId, 0));
    SendMessageW(edit, kProbe, 0, 0);
    DestroyWindow(edit);
    EXPECT_TRUE(ours.released);
    EXPECT_EQ(ours.Handle(), nullptr);
    EXPECT_EQ(ours.probes, 1);
}

INSTANTIATE_TEST_SUITE_P(Orders, Subclassing,
                         testing::Values(Order{true, true, "OursFirstOursOffFirst"},
                                         Order{true, false, "OursFirstTheirsOffFirst"},
                                         Order{false, true, "TheirsFirstOursOffFirst"},
                                         Order{false, false, "TheirsFirstTheirsOffFirst"}),
                         [](const testing::TestParamInfo<Order>& order) {
                             return std::string(order.param.name);
                         });

} // namespace
