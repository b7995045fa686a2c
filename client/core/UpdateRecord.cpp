/*
 * Records a finished round of update checks in cfg/update.cfg, but only after every check in the
 * round has succeeded. A recorder is a callable shared by count checks: each call reports one
 * result into shared atomic counters. The call that brings the count to zero writes the record
 * when no check failed. The record keeps its other keys and gets a fresh .date (the Julian day)
 * and .checked (local time text).
 */
#include "client/core/UpdateRecord.h"

#include <atomic>
#include <memory>

#include "client/core/StartUp.h"
#include "foundation/Config.h"
#include "foundation/DiskDrive.h"
#include "foundation/Win32File.h"

using Zorlin::CConfig;
using Zorlin::CString;

namespace {

struct SPendingChecks {
    // Atomic, because checks may report from different threads; each decrement is seen exactly
    // once.
    std::atomic<int> left{0};
    std::atomic<bool> failed{false};
    std::string path;
    std::string date;
    std::string checked;
};

void WriteRecord(const SPendingChecks& pending)
{
    CConfig record;
    {
        Zorlin::CWin32File file(pending.path.c_str(), Zorlin::CFile::kModeRead);
        // An existing record is merged only when it is under 64 KiB; otherwise it is rebuilt from
        // the two fresh keys.
        if (file.IsOpen() && file.GetSize() < (64u << 10))
            record.Read(file);
    }
    record.GetValue(".date") = pending.date.c_str();
    record.GetValue(".checked") = pending.checked.c_str();
    record.WriteDiskFile(CString(pending.path.c_str()), true);
}

} // namespace

std::function<void(bool)> MakeUpdateRecorder(int count, const std::string& recordPath, const std::string& date,
                                             const std::string& checked)
{
    auto pending = std::make_shared<SPendingChecks>();
    pending->left = count;
    pending->path = recordPath;
    pending->date = date;
    pending->checked = checked;
    return [pending](bool succeeded) {
        if (!succeeded)
            pending->failed = true;
        // With count 2, the first success leaves 1 and the second reaches 0 and writes. A single
        // failure anywhere prevents the write for the whole round.
        if (--pending->left == 0 && !pending->failed)
            WriteRecord(*pending);
    };
}

std::function<void(bool)> MakeUpdateRecorder(int count, Zorlin::CDrive& programDrive, time_t now)
{
    auto* disk = dynamic_cast<Zorlin::CDiskDrive*>(&programDrive);
    // A drive that is not on disk has nowhere to write, so its recorder does nothing.
    if (!disk)
        return [](bool) {};
    char checked[128] = "";
    struct tm local;
    if (localtime_r(&now, &local))
        strftime(checked, sizeof checked, "%c", &local);
    return MakeUpdateRecorder(count, disk->GetWritablePath(Zorlin::CURL("/cfg/update.cfg")).GetText(),
                              FormatJulianDay(JulianDayOf(now)).GetText(), checked);
}
