// The window program's batch under Wine, printing ratios measured in one run:
//   the time per file of a whole batch (update, message pump, row, progress
//   dialog) against the record update alone;
//   the time per inserted row of a list at 100,000 rows against its start.
// Run: cmake/wine-run --prefix build/windows/wine build/windows/bench/batch_bench.exe [FILES
// [ROWS]] (10,000 files and 100,000 rows when not given).
#include "Timing.h"
#include "app/MainFrame.h"
#include "app/StampelApp.h"
#include "core/Platform.h"
#include "core/RecordFile.h"
#include "document/StampelDoc.h"
#include "view/BatchRun.h"
#include "view/StampelView.h"

#include <chrono>
#include <commctrl.h>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> MakeRecords(const fs::path& folder, int count)
{
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::string record = "$001  Вид документа\r\nПриказ\r\n$100  Дата ввода/изменения\r\n"
                         "01.02.2003\r\n$101  Дата ввода текста\r\n28.01.2003\r\n";
    while (record.size() < 4096)
        record += "$200  Реквизит\r\n" + std::string(60, 'x') + "\r\n";
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        paths.push_back((folder / ("r" + std::to_string(i) + ".rla")).string());
        File file(paths.back(), File::Mode::CreateOrEmpty);
        file.Write(record.data(), record.size());
        file.Close();
    }
    return paths;
}

} // namespace

int main(int argc, char** argv)
{
    CStampelApp app;
    if (!app.InitInstance())
        return 1;
    CStampelDoc& doc = *app.GetDocument();
    CStampelView& view = app.GetMainFrame()->GetActiveView();
    const fs::path root = fs::temp_directory_path() / "stampel-batch-bench";
    const int kFiles = argc > 1 ? std::atoi(argv[1]) : 10000;

    auto alonePaths = MakeRecords(root / "alone", kFiles);
    // With the same waits for the disk as the batch: each record's content,
    // and the folder's names once at the end.
    const double alone = Seconds([&] {
        ChangedFolders changed;
        for (const std::string& path : alonePaths)
            UpdateRecord(path, doc, ChooseDateRule(doc), {}, nullptr, nullptr, &changed);
        changed.Sync();
    });
    auto batchPaths = MakeRecords(root / "batch", kFiles);
    // Collected as Open folder collects them: each record's identity comes
    // with the folder's listing.
    BatchCollector collector = CStampelView::Collector();
    const double collect = Seconds([&] { collector.AddFolder((root / "batch").string()); });
    const double batch = Seconds([&] { view.RunBatch(collector.Records()); });
    fs::remove_all(root);
    std::printf("%d records of 4 KB under Wine, backups on:\n", kFiles);
    std::printf("  update alone %.1f us per file, whole batch %.1f us per file\n",
                alone / kFiles * 1e6, batch / kFiles * 1e6);
    std::printf("  batch / update alone = %.2f (goal 1.2 or lower)\n", batch / alone);
    std::printf("  collecting the folder %.1f us per file, %.3f of the batch\n",
                collect / kFiles * 1e6, collect / batch);

    const int kRows = argc > 2 ? std::atoi(argv[2]) : 100000, kSample = kRows / 100;
    SendMessageW(view.Handle(), LVM_DELETEALLITEMS, 0, 0);
    FileDates dates;
    dates.dtNew100.SetDateTime(2003, 6, 15, 0, 0, 0);
    double first = 0, last = 0;
    // Rows arrive as a batch adds them.
    BatchRedraw redraw(view.Handle());
    for (int row = 0; row < kRows; ++row) {
        const double took = Seconds([&] {
            view.AddRow("C:\\Записи\\r" + std::to_string(row) + ".rla", dates);
            redraw.RowAdded();
        });
        if (row < kSample)
            first += took;
        else if (row >= kRows - kSample)
            last += took;
    }
    std::printf("List of %d rows: %.1f us per row for the first %d, %.1f us for the last %d\n",
                kRows, first / kSample * 1e6, kSample, last / kSample * 1e6, kSample);
    std::printf("  last / first = %.2f (goal 2 or lower)\n", last / first);
    app.ExitInstance();
    return 0;
}
