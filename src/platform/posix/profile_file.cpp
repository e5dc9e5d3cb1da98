#include "platform/posix/profile_file.h"

#include "platform/posix/ascii_text.h"
#include "platform/posix/files.h"
#include "platform/posix/unique_fd.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace sievix::platform {

namespace {

constexpr std::string_view kBlanks = " \t\v\f\r";

std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos)
    return {};
  const std::size_t last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

// One line of the file, without its line end, as the profile rules see it.
struct LineMeaning {
  enum Kind { Other, Section, Entry } kind = Other;
  std::string_view name;       // section name or key, trimmed
  std::size_t valueStart = 0;  // entries: where the value begins in the line (blanks skipped)
  std::string_view value;      // entries: the value, trimmed
};

LineMeaning Classify(std::string_view line, bool firstLine) {
  LineMeaning meaning;
  // An editor may have put a UTF-8 byte order mark before the first line; it belongs to no name
  // there. On any other line it is part of the text, as a name written there may begin with it.
  const std::size_t mark = firstLine && line.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  line.remove_prefix(mark);
  const std::string_view text = Trim(line);
  if (text.empty() || text.front() == ';')
    return meaning;
  if (text.front() == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos)
      return meaning;
    meaning.kind = LineMeaning::Section;
    meaning.name = Trim(text.substr(1, close - 1));
    return meaning;
  }
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos)
    return meaning;
  meaning.kind = LineMeaning::Entry;
  meaning.name = Trim(line.substr(0, equals));
  std::size_t start = line.find_first_not_of(kBlanks, equals + 1);
  if (start == std::string_view::npos)
    start = line.size();
  meaning.valueStart = mark + start;
  meaning.value = Trim(line.substr(start));
  return meaning;
}

// A line of the file with its own line end ("\r\n", "\n" or nothing on an unfinished last line).
struct Line {
  std::string_view text;
  std::string_view end;
};

std::vector<Line> SplitLines(std::string_view content) {
  std::vector<Line> lines;
  std::size_t start = 0;
  while (start < content.size()) {
    const std::size_t newline = content.find('\n', start);
    if (newline == std::string_view::npos) {
      lines.push_back({content.substr(start), {}});
      break;
    }
    std::size_t textEnd = newline;
    if (textEnd > start && content[textEnd - 1] == '\r')
      --textEnd;
    lines.push_back(
        {content.substr(start, textEnd - start), content.substr(textEnd, newline + 1 - textEnd)});
    start = newline + 1;
  }
  return lines;
}

enum class FileState { Read, Missing, Unreadable };

// A settings file is a few lines. Beyond this much, a file is not one that anyone wrote by hand
// or that this program made: the rest counts as absent, rather than costing seconds and memory at
// every start.
constexpr std::size_t kMostRead = std::size_t{64} << 10;

// Reads an ordinary file; of a file larger than kMostRead, the lines that end within it. Anything
// else at the path (a folder, a device, a pipe) is unreadable rather than something to wait on.
FileState ReadWholeFile(const std::string& path, std::string& content) {
  content.clear();
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0)
    return errno == ENOENT ? FileState::Missing : FileState::Unreadable;
  if (!S_ISREG(info.st_mode))
    return FileState::Unreadable;
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.Valid())
    return FileState::Unreadable;
  FileState state = FileState::Read;
  try {
    char buffer[4096];
    // One byte beyond the most tells a larger file.
    while (content.size() <= kMostRead) {
      const ssize_t count =
          ::read(fd.Get(), buffer, std::min(sizeof buffer, kMostRead + 1 - content.size()));
      if (count == 0)
        break;
      if (count < 0) {
        if (errno == EINTR)
          continue;
        state = FileState::Unreadable;
        break;
      }
      content.append(buffer, static_cast<std::size_t>(count));
    }
  } catch (const std::bad_alloc&) {
    state = FileState::Unreadable;
  }
  if (state != FileState::Read) {
    content.clear();
  } else if (content.size() > kMostRead) {
    const std::size_t lastEnd = content.rfind('\n', kMostRead - 1);
    content.resize(lastEnd == std::string::npos ? 0 : lastEnd + 1);
  }
  return state;
}

// What a C buffer of bufferSize characters receives: up to the first NUL, at most
// bufferSize - 1 characters.
std::string AsBufferWouldHoldIt(std::string_view text, std::size_t bufferSize) {
  if (bufferSize == 0)
    return {};
  text = text.substr(0, text.find('\0'));
  return std::string(text.substr(0, bufferSize - 1));
}

std::string_view WithoutMatchingQuotes(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

bool InOurGroups(gid_t group) {
  if (group == ::getegid())
    return true;
  const int count = ::getgroups(0, nullptr);
  if (count <= 0)
    return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  const int filled = ::getgroups(count, groups.data());
  return filled > 0 &&
         std::find(groups.begin(), groups.begin() + filled, group) != groups.begin() + filled;
}

// Whether a settings file that is there may be written: a file made read-only stays as it is,
// as on Windows, even though a rename over it would succeed. Root passes every permission test,
// so for root the file's mode is read as it binds everyone else: the owner's bits when root owns
// it, the group's when root is in its group, else the others'.
bool MayWrite(const std::string& path, const struct stat& info) {
  if (::geteuid() != 0)
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
  if (info.st_uid == 0)
    return (info.st_mode & S_IWUSR) != 0;
  if (InOurGroups(info.st_gid))
    return (info.st_mode & S_IWGRP) != 0;
  return (info.st_mode & S_IWOTH) != 0;
}

// Writes content to a new file beside path and renames it over path.
bool ReplaceFileContent(const std::string& path, std::string_view content) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::path target(path);
  // A settings file reached through a symbolic link stays a link: the file it names is replaced.
  if (fs::is_symlink(fs::symlink_status(target, error))) {
    const fs::path resolved = fs::weakly_canonical(target, error);
    if (error)
      return false;
    target = resolved;
  }
  if (target.filename().empty())
    return false;

  struct stat oldInfo {};
  const bool hadFile = ::stat(target.c_str(), &oldInfo) == 0;
  if (hadFile && !MayWrite(target.string(), oldInfo))
    return false;

  static std::atomic<unsigned> counter{0};
  const fs::path folder = target.parent_path();
  std::string temporary;
  UniqueFd fd;
  for (int attempt = 0; attempt < 100 && !fd.Valid(); ++attempt) {
    // Hidden, and not ending in ".ini": never taken for a settings file.
    std::string name(1, '.');
    name.append(target.filename().string())
        .append(".tmp-")
        .append(std::to_string(::getpid()))
        .append("-")
        .append(std::to_string(counter++));
    temporary = (folder.empty() ? fs::path(name) : folder / name).string();
    fd.Reset(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!fd.Valid() && errno != EEXIST)
      return false;
  }
  if (!fd.Valid())
    return false;

  bool written = true;
  if (hadFile)
    written = ::fchmod(fd.Get(), oldInfo.st_mode & 07777) == 0;
  written = written && WriteAll(fd.Get(), content) && ::fsync(fd.Get()) == 0;
  written = fd.Close() == 0 && written;
  written = written && ::rename(temporary.c_str(), target.c_str()) == 0;
  if (!written)
    ::unlink(temporary.c_str());
  return written;
}

bool HasLineBreakOrNul(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Whether the names and the value can stand in the file's lines as they are written, and be
// read back as the same section, key and value.
bool FitsTheLines(std::string_view section, std::string_view key, std::string_view value) {
  const std::string_view sectionName = Trim(section);
  const std::string_view keyName = Trim(key);
  return !sectionName.empty() && !keyName.empty() && !HasLineBreakOrNul(section) &&
         !HasLineBreakOrNul(key) && !HasLineBreakOrNul(value) &&
         sectionName.find(']') == std::string_view::npos &&
         keyName.find('=') == std::string_view::npos && keyName.front() != '[' &&
         keyName.front() != ';';
}

// The file's own line end, from its first line; a new file gets CR LF as on Windows.
std::string_view LineEndOf(const std::vector<Line>& lines) {
  for (const Line& line : lines) {
    if (!line.end.empty())
      return line.end;
  }
  return "\r\n";
}

// Where the section starts, where its last non-blank line is, and the key's line.
struct EntryPlace {
  std::optional<std::size_t> sectionLine;
  std::optional<std::size_t> keyLine;
  std::size_t lastFilledLine = 0;
};

EntryPlace FindEntry(const std::vector<Line>& lines, std::string_view sectionName,
                     std::string_view keyName) {
  EntryPlace place;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const LineMeaning meaning = Classify(lines[i].text, i == 0);
    if (meaning.kind == LineMeaning::Section) {
      if (place.sectionLine)
        break;
      if (EqualIgnoringAsciiCase(meaning.name, sectionName)) {
        place.sectionLine = i;
        place.lastFilledLine = i;
      }
      continue;
    }
    if (!place.sectionLine)
      continue;
    if (!Trim(lines[i].text).empty())
      place.lastFilledLine = i;
    if (meaning.kind == LineMeaning::Entry && EqualIgnoringAsciiCase(meaning.name, keyName)) {
      place.keyLine = i;
      break;
    }
  }
  return place;
}

void AppendLine(std::string& result, const Line& line) {
  result.append(line.text);
  result.append(line.end);
}

// The key keeps its own spelling and layout up to the value; only the value changes.
void AppendWithValueReplaced(std::string& result, const std::vector<Line>& lines,
                             std::size_t keyLine, std::string_view value) {
  const LineMeaning meaning = Classify(lines[keyLine].text, keyLine == 0);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i != keyLine) {
      AppendLine(result, lines[i]);
      continue;
    }
    result.append(lines[i].text.substr(0, meaning.valueStart));
    result.append(value);
    result.append(lines[i].end);
  }
}

// The new entry follows the section's last non-blank line.
void AppendWithEntryInSection(std::string& result, const std::vector<Line>& lines,
                              std::size_t lastFilledLine, std::string_view entry,
                              std::string_view newline) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    AppendLine(result, lines[i]);
    if (i == lastFilledLine) {
      if (lines[i].end.empty())
        result.append(newline);
      result.append(entry);
      result.append(newline);
    }
  }
}

// A new section at the end of the file, a blank line apart from what stands before it.
void AppendWithNewSection(std::string& result, const std::vector<Line>& lines,
                          std::string_view sectionName, std::string_view entry,
                          std::string_view newline) {
  for (const Line& line : lines)
    AppendLine(result, line);
  if (!lines.empty()) {
    if (lines.back().end.empty())
      result.append(newline);
    if (!Trim(lines.back().text).empty())
      result.append(newline);
  }
  result.append("[").append(sectionName).append("]").append(newline);
  result.append(entry).append(newline);
}

}  // namespace

std::string ReadProfileString(std::string_view section, std::string_view key,
                              std::string_view defaultText, const std::string& path,
                              std::size_t bufferSize) {
  std::string fallback =
      AsBufferWouldHoldIt(defaultText.substr(0, defaultText.find_last_not_of(' ') + 1), bufferSize);
  std::string content;
  if (ReadWholeFile(path, content) != FileState::Read)
    return fallback;

  const std::string_view wantedSection = Trim(section);
  const std::string_view wantedKey = Trim(key);
  bool inSection = false;
  const std::vector<Line> lines = SplitLines(content);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const LineMeaning meaning = Classify(lines[i].text, i == 0);
    if (meaning.kind == LineMeaning::Section) {
      if (inSection)
        break;  // the first section of that name is the one that counts
      inSection = EqualIgnoringAsciiCase(meaning.name, wantedSection);
    } else if (inSection && meaning.kind == LineMeaning::Entry &&
               EqualIgnoringAsciiCase(meaning.name, wantedKey)) {
      return AsBufferWouldHoldIt(WithoutMatchingQuotes(meaning.value), bufferSize);
    }
  }
  return fallback;
}

bool WriteProfileString(std::string_view section, std::string_view key, std::string_view value,
                        const std::string& path) {
  if (!FitsTheLines(section, key, value))
    return false;
  const std::string_view sectionName = Trim(section);
  const std::string_view keyName = Trim(key);
  // The reader skips the blanks before a value. Written, they would pile up on every rewrite of
  // the entry, since the line keeps the blanks that stand after its "=".
  value.remove_prefix(std::min(value.find_first_not_of(kBlanks), value.size()));

  std::string content;
  if (ReadWholeFile(path, content) == FileState::Unreadable)
    return false;

  try {
    const std::vector<Line> lines = SplitLines(content);
    const std::string_view newline = LineEndOf(lines);
    const EntryPlace place = FindEntry(lines, sectionName, keyName);
    const std::string entry = std::string(keyName) + "=" + std::string(value);
    std::string result;
    result.reserve(content.size() + entry.size() + sectionName.size() + 8);
    if (place.keyLine) {
      AppendWithValueReplaced(result, lines, *place.keyLine, value);
    } else if (place.sectionLine) {
      AppendWithEntryInSection(result, lines, place.lastFilledLine, entry, newline);
    } else {
      AppendWithNewSection(result, lines, sectionName, entry, newline);
    }
    return ReplaceFileContent(path, result);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace sievix::platform
