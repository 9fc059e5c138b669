#pragma once

#include "velmor/engine/model_prototype.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>

namespace nam
{
// A model file's bytes, read once per process for everyone who loads the same
// bytes (both channels of a slot, every slot and every plug-in instance): what
// a loader checks in the document and what builds its models. It lives as
// long as someone holds it; the last holder frees it, and with it the weights
// its models share (each model also holds those it uses).
struct SharedModelFile
{
    // The document's "sample_rate" as written; empty when the key is absent.
    std::optional<nlohmann::json> sampleRate;
    // Builds the file's models; null when the document failed to load.
    std::shared_ptr<const ModelPrototype> prototype;
    // What loading the document threw (what load_model would throw); null
    // when prototype is set. A failed file is not kept for later callers.
    std::exception_ptr failure;
    // The bytes the file was read from: files are found by length and hash,
    // and only equal bytes are the same file.
    std::string bytes;
};

// The file in [data, data + size). Throws the JSON reader's error when the
// bytes are not a JSON document. Safe to call from several threads at once;
// callers asking for the same bytes at the same time wait for one reading.
std::shared_ptr<const SharedModelFile> share_model_file (const void* data, std::size_t size);

// The same with the bytes' hash given by the caller: what share_model_file
// does with the hash it computes. Lets tests give different files one hash.
std::shared_ptr<const SharedModelFile> share_model_file (const void* data, std::size_t size, std::uint64_t hash);
} // namespace nam
