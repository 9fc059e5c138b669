#include "shared_model_file.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string_view>
#include <utility>

namespace nam
{
namespace
{
// Files are told apart by their length and a 64-bit hash of their bytes.
using FileKey = std::pair<std::size_t, std::uint64_t>;

struct FileEntry
{
    std::mutex reading; // held while the file is read, so it is read once
    std::weak_ptr<const SharedModelFile> file;
};

class FileRegistry
{
public:
    static FileRegistry& instance()
    {
        static FileRegistry registry;
        return registry;
    }

    std::shared_ptr<FileEntry> entryFor (const FileKey& key)
    {
        const std::lock_guard<std::mutex> lock (mutex);

        // Forget files nobody holds any more, unless someone is reading one.
        for (auto it = entries.begin(); it != entries.end();)
        {
            if (it->second.use_count() == 1 && it->second->file.expired())
                it = entries.erase (it);
            else
                ++it;
        }

        auto& entry = entries[key];
        if (entry == nullptr)
            entry = std::make_shared<FileEntry>();
        return entry;
    }

private:
    std::mutex mutex;
    std::map<FileKey, std::shared_ptr<FileEntry>> entries;
};

std::shared_ptr<const SharedModelFile> readModelFile (const char* bytes, std::size_t size)
{
    const auto document = nlohmann::json::parse (bytes, bytes + size);

    auto file = std::make_shared<SharedModelFile>();
    if (const auto rate = document.find ("sample_rate"); rate != document.end())
        file->sampleRate = *rate;

    try
    {
        file->prototype = make_prototype (parse_model_file (document));
    }
    catch (...)
    {
        file->failure = std::current_exception();
    }
    return file;
}
} // namespace

std::shared_ptr<const SharedModelFile> share_model_file (const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*> (data);
    const FileKey key { size, std::hash<std::string_view>() (std::string_view (bytes, size)) };
    const auto entry = FileRegistry::instance().entryFor (key);

    const std::lock_guard<std::mutex> lock (entry->reading);
    if (auto file = entry->file.lock())
        return file;

    auto file = readModelFile (bytes, size);
    if (file->prototype != nullptr)
        entry->file = file;
    return file;
}
} // namespace nam
