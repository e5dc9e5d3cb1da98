#pragma once
// The version-age reminder: at the first start of a major version, a program file more than 30
// days old prompts an offer to check for a more recent version.

#include "platform/desktop.h"
#include "platform/startup_values.h"

#include <QDate>
#include <QLocale>

#include <optional>
#include <string>

namespace sievix::update {

// The first-start record of this major version: a file of its own in the data folder, named
// without ".ini" so that start-up's move of an old settings file never takes it for one.
std::string FirstStartRecordPath(const platform::StartupValues& values);

// Runs once per major version: stores the first-start record before anything is shown, then,
// when programFileDate and today lie more than 30 calendar days apart (either way), asks
// "Version Check" and on Yes runs CheckForUpdates, which may end the program. The date is shown
// in locale's short date format and the age with its thousands separator. Without a program
// file date nothing is shown.
void VersionAgeReminder(platform::Desktop& desktop, const platform::StartupValues& values,
                        QDate today, const QLocale& locale, std::optional<QDate> programFileDate);

// The same for real use: today from the system clock, the system's locale, and the local date
// on which the running program's file was last modified.
void VersionAgeReminder(platform::Desktop& desktop, const platform::StartupValues& values);

}  // namespace sievix::update
