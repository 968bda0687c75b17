#pragma once
// Commands and their state. A command goes along a chain of targets (view,
// document, frame, application); the first that answers handles it. The
// same chain answers whether a command is enabled and checked, for menu
// items and toolbar buttons alike, and a command that nobody answers is
// disabled.

#include <windows.h>

class CommandState
{
  public:
    explicit CommandState(UINT id) : m_id(id) {}
    UINT Id() const { return m_id; }

    void Enable(bool enabled = true) { m_enabled = enabled; }
    // 0 clear, 1 checked (a menu check mark, a pressed toolbar button).
    void SetCheck(int check) { m_check = check != 0; }

    bool Enabled() const { return m_enabled; }
    bool Checked() const { return m_check; }

  private:
    UINT m_id;
    bool m_enabled = true;
    bool m_check = false;
};

class CommandTarget
{
  public:
    virtual ~CommandTarget() = default;
    // Handles the command; false when this target does not know it.
    virtual bool OnCommand(UINT id)
    {
        (void)id;
        return false;
    }
    // Sets the command's state; false when this target does not know it.
    virtual bool OnUpdateCommand(CommandState& state)
    {
        (void)state;
        return false;
    }
};
