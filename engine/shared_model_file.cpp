#include "shared_model_file.h"

#include "shared_by_key.h"

#include <cstdint>
#include <string_view>
#include <utility>

namespace nam
{
namespace
{
// Files are told apart by their length and a 64-bit hash of their bytes.
using FileKey = std::pair<std::size_t, std::uint64_t>;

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
    static SharedByKey<FileKey, SharedModelFile> files;

    const auto* bytes = static_cast<const char*> (data);
    const FileKey key { size, std::hash<std::string_view>() (std::string_view (bytes, size)) };
    return files.get (key, [bytes, size] { return readModelFile (bytes, size); },
                      [] (const SharedModelFile& file) { return file.prototype != nullptr; });
}
} // namespace nam
