#pragma once
// The one document: it holds the settings for the whole run (read from
// "Stampel.ini" when it is made, written back when it goes), answers the
// Options command and the given-date toggle, and updates record files with
// the rule the settings choose.

#include "core/RecordFile.h"
#include "core/Settings.h"
#include "win/Command.h"

#include <string>

class CStampelDoc : public CommandTarget, public Settings
{
  public:
    // Loads the settings file, or sets the defaults and writes them.
    CStampelDoc(const std::string& settingsPath, const std::string& exeFolder);
    CStampelDoc();
    // Writes the settings file; a failure is ignored.
    ~CStampelDoc() override;

    void LoadSettings() { Load(m_settingsPath); }
    void SaveSettings() { Save(m_settingsPath); }

    // What one batch keeps from its start to its end: the settings and the
    // rule it started with (a change made meanwhile counts from the next
    // batch; the computed rule still reads the clock at each call), the
    // backups it has made, and the folders whose names it changed, which
    // are put on the disk when it ends.
    struct Batch
    {
        Settings settings;
        DateRule rule;
        BatchBackups backups;
        ChangedFolders changed;
    };
    Batch StartBatch() const;

    // Updates one record file as the batch says; a failed backup is shown
    // and the update goes on; the message queue is served once the file is
    // written. undo, when given, takes what an undo of the update needs.
    // Raises what the update raises.
    FileDates UpdateRecordFile(const std::string& path, Batch& batch, UndoFacts* undo = nullptr);
    // The same, as a batch of its own with the settings of now, its folder
    // put on the disk before it returns.
    FileDates UpdateRecordFile(const std::string& path);
    // The given-date rule with this document's given date.
    std::string GivenNewDate(const std::string& oldText, DateValue* oldDate,
                             DateValue* newDate) const;

    bool OnCommand(UINT id) override;
    bool OnUpdateCommand(CommandState& state) override;

    void OnToolsOptions();
    void OnUseGivenDate();
    void OnUpdateUseGivenDate(CommandState& state);

  private:
    static const CommandEntry<CStampelDoc> kCommands[];
    std::string m_settingsPath;
};
