#pragma once
// A bar that holds a toolbar control with a gripper: docked at one edge of
// its frame, or floating in a small window of its own. Dragging the
// gripper to an edge of the frame docks the bar there; dropping it
// anywhere else floats it; double-clicking the floating window's caption
// docks it at the top again; closing that window hides the bar. The
// floating window can be resized: its buttons wrap into as many rows as its
// width asks for.

#include "win/Dpi.h"
#include "win/Window.h"

#include <functional>

class DockBar : public Window
{
  public:
    enum class Side { Top, Bottom, Left, Right, Floating };

    // Takes the toolbar control in; frame is where it docks, dpi the scale
    // it is laid out at (see Dpi.h), onChange is called whenever the frame
    // must lay out its client area anew.
    bool Create(HWND frame, HWND toolbar, int dpi, std::function<void()> onChange);
    // Lays the bar out again at another scale, once the toolbar's buttons
    // have their new size.
    void SetDpi(int dpi);

    Side GetSide() const { return m_side; }
    void Dock(Side side);
    void Float(POINT screenTopLeft);
    bool IsShown() const { return m_shown; }
    void Show(bool show);

    // Takes its strip off the free area of the frame's client rectangle and
    // moves itself there (nothing when floating or hidden).
    void Place(RECT& freeArea);

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    class FloatingWindow : public Window
    {
      public:
        explicit FloatingWindow(DockBar& bar) : m_bar(bar) {}

      protected:
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

      private:
        DockBar& m_bar;
    };

    int Px(int pixels) const { return Scaled(pixels, m_dpi); }
    bool Vertical() const { return m_side == Side::Left || m_side == Side::Right; }
    SIZE ToolbarSize() const;
    void Arrange();
    RECT GripperRect() const;
    void Drop(POINT screen);
    // Wraps the buttons for the width of a floating window being resized
    // to `window` (screen coordinates, by the edge `edge`) and makes it fit.
    void FitFloating(RECT& window, WPARAM edge);
    // The window size that holds the toolbar as it is laid out now.
    SIZE FloatingSize() const;

    int m_dpi = kBaseDpi;
    HWND m_frame = nullptr;
    HWND m_toolbar = nullptr;
    Side m_side = Side::Top;
    bool m_shown = true;
    bool m_dragging = false;
    FloatingWindow m_floating{*this};
    std::function<void()> m_onChange;
};
