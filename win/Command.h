#pragma once
// Commands and their state. A command goes along a chain of targets (view,
// document, frame, application); the first that answers handles it. The
// same chain answers whether a command is enabled and checked, for menu
// items and toolbar buttons alike, and a command that nobody answers is
// disabled.

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <iterator>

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

// One command of a target, stated once: its id, the member that runs it and
// the member that sets its state (none: always enabled). A target keeps its
// commands in one table and answers both questions from it.
template <class Target> struct CommandEntry
{
    UINT id;
    void (Target::*run)();
    void (Target::*update)(CommandState& state);
};

// The table's entry of a command; null when it has none.
template <class Target, std::size_t N>
const CommandEntry<Target>* FindCommand(const CommandEntry<Target> (&table)[N], UINT id)
{
    const auto* entry =
        std::find_if(std::begin(table), std::end(table),
                     [id](const CommandEntry<Target>& each) { return each.id == id; });
    return entry == std::end(table) ? nullptr : entry;
}

// Runs the command if the table has it; false when it does not.
template <class Target, std::size_t N>
bool RunCommand(Target& target, const CommandEntry<Target> (&table)[N], UINT id)
{
    const CommandEntry<Target>* entry = FindCommand(table, id);
    if (!entry)
        return false;
    (target.*entry->run)();
    return true;
}

// Sets the command's state if the table has it; false when it does not.
template <class Target, std::size_t N>
bool UpdateCommand(Target& target, const CommandEntry<Target> (&table)[N], CommandState& state)
{
    const CommandEntry<Target>* entry = FindCommand(table, state.Id());
    if (!entry)
        return false;
    if (entry->update)
        (target.*entry->update)(state);
    return true;
}
