#include "velmor/engine/shared_model_file.h"

#include "velmor/engine/shared_by_key.h"

#include <cstdint>
#include <string_view>
#include <utility>

namespace nam
{
namespace
{
// Files are looked up by their length and a 64-bit hash of their bytes; a
// file found that way is the same file only when its bytes are equal.
using FileKey = std::pair<std::size_t, std::uint64_t>;

std::shared_ptr<const SharedModelFile> readModelFile (const char* bytes, std::size_t size)
{
    const auto document = nlohmann::json::parse (bytes, bytes + size);

    auto file = std::make_shared<SharedModelFile>();
    file->bytes.assign (bytes, size);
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
    return share_model_file (data, size, std::hash<std::string_view>() (std::string_view (bytes, size)));
}

std::shared_ptr<const SharedModelFile> share_model_file (const void* data, std::size_t size, std::uint64_t hash)
{
    static SharedByKey<FileKey, SharedModelFile> files;

    const std::string_view wanted (static_cast<const char*> (data), size);
    const FileKey key { size, hash };
    return files.get (
        key, [wanted] { return readModelFile (wanted.data(), wanted.size()); },
        [] (const SharedModelFile& file) { return file.prototype != nullptr; },
        [wanted] (const SharedModelFile& file) { return file.bytes == wanted; });
}
} // namespace nam
