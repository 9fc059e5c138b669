/*
 * Checks, without a full parse, that no element in an XML text nests deeper than maximumDepth. A
 * single forward scan raises a depth count at each opening tag and lowers it at each closing tag.
 * It skips comments, CDATA sections, processing instructions and declarations whole. It returns
 * false as soon as an opening tag passes the limit.
 */
#include "velmor/common/xml_nesting.h"

namespace velmor
{
bool xmlNestsWithin (std::string_view text, int maximumDepth) noexcept
{
    int depth = 0;
    size_t i = 0;

    // Moves i just past the next terminator found from i, or to the end of the text when there is
    // none, so an unterminated comment ends the scan.
    const auto skipPast = [&] (std::string_view terminator) {
        const auto end = text.find (terminator, i);
        i = end == std::string_view::npos ? text.size() : end + terminator.size();
    };

    while (i < text.size())
    {
        if (text[i++] != '<')
            continue;

        const auto rest = text.substr (i);
        if (rest.starts_with ("!--"))
            skipPast ("-->");
        else if (rest.starts_with ("![CDATA["))
            skipPast ("]]>");
        else if (rest.starts_with ("?"))
            skipPast ("?>");
        else if (rest.starts_with ("!"))
            skipPast (">");
        else if (rest.starts_with ("/"))
        {
            // Closing tags are not matched against names; each one only lowers the count.
            --depth;
            skipPast (">");
        }
        else
        {
            // An opening tag: find its end outside quoted values.
            if (++depth > maximumDepth)
                return false;

            char quote = 0, previous = 0;
            while (i < text.size())
            {
                const char c = text[i++];
                if (quote != 0)
                {
                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                {
                    // A self-closing tag such as <br/> counts up and straight back down, so it
                    // adds no depth.
                    if (previous == '/')
                        --depth;
                    break;
                }
                previous = c;
            }
        }
    }
    // Running out of text, even in the middle of a tag, counts as nesting within the limit.
    return true;
}
} // namespace velmor
