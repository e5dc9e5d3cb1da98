#include "update/version_age_reminder.h"

#include "platform/posix/files.h"
#include "update/update_check.h"

#include <QDateTime>

#include <chrono>
#include <cstdlib>
#include <fstream>

namespace sievix::update {
namespace {

constexpr qint64 kDaysBeforeReminding = 30;

// Stores the record; a failure is passed over like every other file step at start-up.
void StoreFirstStartRecord(const std::string& path) {
  std::ofstream out(path, std::ios::out | std::ios::trunc);
  out << "First started " << QDateTime::currentDateTime().toString(Qt::ISODate).toStdString()
      << '\n';
}

std::optional<QDate> ProgramFileDate() {
  const std::string program = platform::ExecutablePath();
  if (program.empty())
    return std::nullopt;
  const auto modified = platform::LastModified(program);
  if (!modified)
    return std::nullopt;
  const auto milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(modified->time_since_epoch());
  return QDateTime::fromMSecsSinceEpoch(milliseconds.count()).date();  // local calendar date
}

// The locale's short date, with the year in full as the desktop's short date shows it
// (3/1/2009 in English), where the locale's own short form would cut it to two digits.
QString ShortDate(const QLocale& locale, QDate date) {
  QString format = locale.dateFormat(QLocale::ShortFormat);
  if (!format.contains(QLatin1String("yyyy")))
    format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
  return locale.toString(date, format);
}

std::string ReminderText(const platform::StartupValues& values, QDate programFileDate, qint64 age,
                         const QLocale& locale) {
  QLocale grouping = locale;
  QLocale::NumberOptions options = locale.numberOptions();
  options.setFlag(QLocale::OmitGroupSeparator, false);
  grouping.setNumberOptions(options);

  return "NOTE: " + values.appName + " version " + values.appVersion + " was compiled on " +
         ShortDate(locale, programFileDate).toStdString() + " and, therefore, is " +
         grouping.toString(age).toStdString() + " days old." + "\r\r" +
         "Would you like to check for a more recent version now?";
}

}  // namespace

std::string FirstStartRecordPath(const platform::StartupValues& values) {
  return values.dataFolder + "first-start-v" + MajorVersionText(values.appVersion);
}

void VersionAgeReminder(platform::Desktop& desktop, const platform::StartupValues& values,
                        QDate today, const QLocale& locale, std::optional<QDate> programFileDate) {
  const std::string record = FirstStartRecordPath(values);
  if (platform::PathExists(record))
    return;
  // Stored first, so a start that ends inside the update check still counts as the first.
  StoreFirstStartRecord(record);

  if (!programFileDate || !programFileDate->isValid() || !today.isValid())
    return;
  const qint64 age = std::llabs(programFileDate->daysTo(today));
  if (age <= kDaysBeforeReminding)
    return;

  const auto answer =
      desktop.ShowMessage(ReminderText(values, *programFileDate, age, locale), "Version Check",
                          platform::MessageIcon::Question, platform::MessageButtons::YesNo);
  if (answer == platform::MessageAnswer::Yes)
    CheckForUpdates(desktop, values);
}

void VersionAgeReminder(platform::Desktop& desktop, const platform::StartupValues& values) {
  VersionAgeReminder(desktop, values, QDate::currentDate(), QLocale::system(), ProgramFileDate());
}

}  // namespace sievix::update
