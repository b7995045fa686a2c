#pragma once

#include <ctime>
#include <functional>
#include <string>

namespace Zorlin {
class CDrive;
}

// The periodic update check runs one or two downloads on worker threads.
// The day of the check goes into its record file (cfg/update.cfg) only once
// every one of them succeeded: a failed try is tried again at the next
// start, not days later.
//
// The start-up's check, and each button of the preferences that checks or
// downloads at once, records the day through one of these.
//
// Returns the callback to give each of the count downloads; the last one to
// report writes date and checked (a readable time) into the record at
// recordPath, keeping its other entries. Safe on any thread.
std::function<void(bool)> MakeUpdateRecorder(int count, const std::string& recordPath, const std::string& date,
                                             const std::string& checked);
// The same for checks started at now, with the record "cfg/update.cfg" of
// the program drive (in its own folder when it has one).
std::function<void(bool)> MakeUpdateRecorder(int count, Zorlin::CDrive& programDrive, time_t now);
