#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace nam
{
inline const std::string current_model_version = "0.7.0";
inline const std::string minimum_model_version = "0.5.0";

struct Version
{
    int major;
    int minor;
    int patch;
};

enum VersionSupportLevel
{
    unsupported = 0,
    partiallySupported = 1,
    fullySupported = 2
};

class IVersionSupportChecker
{
public:
    virtual ~IVersionSupportChecker() = default;
    virtual int getSupportLevel (const std::string& version) = 0;
};

// 0.5.0 up to 0.7.0 fully supported, later 0.7 patches partially, the rest not.
class CoreVersionSupportChecker : public IVersionSupportChecker
{
public:
    int getSupportLevel (const std::string& version) override;
};

// Process-wide list of checkers; consult it only under version_checkers_mutex().
std::vector<std::shared_ptr<IVersionSupportChecker>>& version_checkers();
std::mutex& version_checkers_mutex();

Version parse_version (const std::string& version);

// Returns for supported and partially supported versions (the latter with a
// warning on standard error); throws std::runtime_error for unsupported ones.
void check_version_support (const std::string& version);
} // namespace nam
