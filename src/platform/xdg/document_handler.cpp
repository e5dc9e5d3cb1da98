#include "platform/xdg/document_handler.h"

#include <cstdlib>
#include <gio/gio.h>
#include <memory>
#include <vector>

namespace sievix::platform {
namespace {

struct GObjectRelease {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPointer = std::unique_ptr<T, GObjectRelease>;

struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
using GText = std::unique_ptr<char, GFree>;

// The document's type as the desktop sees it: by its name and its first bytes, or by its name
// alone when it cannot be read.
GText ContentType(GFile* file, const std::string& path) {
  const GObjectPointer<GFileInfo> info(g_file_query_info(
      file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
  if (info != nullptr && g_file_info_get_content_type(info.get()) != nullptr)
    return GText(g_strdup(g_file_info_get_content_type(info.get())));
  return GText(g_content_type_guess(path.c_str(), nullptr, 0, nullptr));
}

// The file a path leads to, links followed; empty when there is none.
std::string ResolvedPath(const char* path) {
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path, nullptr), &std::free);
  return resolved != nullptr ? std::string(resolved.get()) : std::string();
}

bool IsOurs(GAppInfo* handler, std::string_view ownEntry, const std::string& ownProgram) {
  const char* id = g_app_info_get_id(handler);
  if (id != nullptr && ownEntry == id)
    return true;
  // A copy of our entry under another name (or a menu editor's) still runs this program.
  const char* executable = g_app_info_get_executable(handler);
  if (executable == nullptr || ownProgram.empty())
    return false;
  const GText found(g_find_program_in_path(executable));
  return found != nullptr && ResolvedPath(found.get()) == ownProgram;
}

// The programs for the type, the desktop's default first, then the others in its order
// (those for the type itself before those for the types it belongs to, such as text/plain for
// text/csv).
std::vector<GObjectPointer<GAppInfo>> HandlersInOrder(const char* type) {
  std::vector<GObjectPointer<GAppInfo>> handlers;
  if (GAppInfo* preferred = g_app_info_get_default_for_type(type, FALSE))
    handlers.emplace_back(preferred);
  GList* all = g_app_info_get_all_for_type(type);
  for (GList* item = all; item != nullptr; item = item->next) {
    auto* handler = static_cast<GAppInfo*>(item->data);
    bool listed = false;
    for (const auto& known : handlers)
      listed = listed || g_app_info_equal(known.get(), handler);
    if (!listed)
      handlers.emplace_back(G_APP_INFO(g_object_ref(handler)));
  }
  g_list_free_full(all, g_object_unref);
  return handlers;
}

}  // namespace

HandlerOutcome OpenWithHandlerOtherThanOurs(const std::string& path, std::string_view ownEntry,
                                            const std::string& ownExecutable) {
  const GObjectPointer<GFile> file(g_file_new_for_path(path.c_str()));
  const GText type = ContentType(file.get(), path);
  if (type == nullptr)
    return HandlerOutcome::NoHandlerKnown;
  const std::vector<GObjectPointer<GAppInfo>> handlers = HandlersInOrder(type.get());
  if (handlers.empty())
    return HandlerOutcome::NoHandlerKnown;

  const std::string ownProgram = ResolvedPath(ownExecutable.c_str());
  GList files{file.get(), nullptr, nullptr};
  for (const auto& handler : handlers) {
    if (IsOurs(handler.get(), ownEntry, ownProgram))
      continue;
    // One that cannot be started (its program gone, no terminal for it) gives way to the next.
    GError* error = nullptr;
    const bool started = g_app_info_launch(handler.get(), &files, nullptr, &error);
    g_clear_error(&error);
    if (started)
      return HandlerOutcome::Started;
  }
  return HandlerOutcome::NoOtherHandler;
}

}  // namespace sievix::platform
