/*
 * Decides whether a model version can be loaded. parse_version splits "major.minor.patch" into
 * integers, and the core checker grades a version against the current and minimum versions.
 * check_version_support keeps the highest grade that any registered checker gives.
 */
#include "version.h"

#include <iostream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <tuple>

namespace nam
{
std::vector<std::shared_ptr<IVersionSupportChecker>>& version_checkers()
{
    static std::vector<std::shared_ptr<IVersionSupportChecker>> checkers { std::make_shared<CoreVersionSupportChecker>() };
    return checkers;
}

std::mutex& version_checkers_mutex()
{
    static std::mutex mutex;
    return mutex;
}

Version parse_version (const std::string& version)
{
    std::istringstream stream (version);
    std::string pieces[3];
    std::getline (stream, pieces[0], '.');
    std::getline (stream, pieces[1], '.');
    // The third piece takes the rest of the line, and std::stoi stops at a non-digit, so "1.2.3x"
    // gives 1, 2, 3. A missing piece is empty and throws invalid_argument.
    std::getline (stream, pieces[2]);

    int values[3] {};
    for (int i = 0; i < 3; ++i)
    {
        try
        {
            values[i] = std::stoi (pieces[i], nullptr, 10);
        }
        catch (const std::out_of_range&)
        {
            throw std::out_of_range ("Version string out of range: " + version);
        }
        catch (const std::invalid_argument&)
        {
            throw std::invalid_argument ("Invalid version string: " + version);
        }
        // std::stoi accepts a sign, so "-1" must be rejected here.
        if (values[i] < 0)
            throw std::invalid_argument ("Negative version component: " + version);
    }
    return { values[0], values[1], values[2] };
}

int CoreVersionSupportChecker::getSupportLevel (const std::string& version)
{
    static const std::regex pattern (R"(^\d+\.\d+\.\d+$)", std::regex::ECMAScript);
    // Only digits and dots pass, so parsing below can fail only on a component too large for int,
    // whose out_of_range escapes this method.
    if (! std::regex_match (version, pattern))
        return unsupported;

    const auto v = parse_version (version);
    const auto current = parse_version (current_model_version);
    const auto minimum = parse_version (minimum_model_version);

    if (std::tie (v.major, v.minor, v.patch) < std::tie (minimum.major, minimum.minor, minimum.patch))
        return unsupported;
    // With current 0.7.0: 0.8.0 and 1.0.0 are unsupported, 0.7.4 partially supported, and 0.6.2
    // fully supported.
    if (v.major > current.major || v.minor > current.minor)
        return unsupported;
    if (v.major == current.major && v.minor == current.minor && v.patch > current.patch)
        return partiallySupported;
    return fullySupported;
}

void check_version_support (const std::string& version)
{
    int level = unsupported;
    {
        const std::lock_guard<std::mutex> lock (version_checkers_mutex());
        // Any checker can raise the grade, but none can lower it. The lock is held while checkers
        // run, so a checker must not take it again.
        for (const auto& checker : version_checkers())
            level = std::max (level, checker->getSupportLevel (version));
    }

    if (level == unsupported)
        throw std::runtime_error ("Model config is an unsupported version " + version + ".");

    if (level == partiallySupported)
        std::cerr << "Model config is a partially-supported version " << version
                  << ". Continuing with partial support." << std::endl;
}
} // namespace nam
