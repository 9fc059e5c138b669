#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <string>

// Text fields of the shared blocks are written by other processes, which may
// be of another build, half-crashed or simply hostile. Nothing read from such
// a field is trusted: it is copied out within the field's bounds and checked
// before JUCE or anything else sees it.
namespace velmor::console
{
// The valid UTF-8 of bytes[0..length): well-formed sequences are kept, every
// byte that does not start one (stray continuation bytes, overlong forms,
// surrogates, code points above U+10FFFF, sequences cut short) is dropped.
std::string keepValidUtf8 (const char* bytes, std::size_t length);

// Decodes a NUL-terminated UTF-8 field of fieldBytes bytes owned by another
// process: reads at most fieldBytes, up to the first NUL, into a local
// buffer, keeps only its valid UTF-8 and returns it. A field without a NUL
// ends at its last byte; a character cut there is dropped.
juce::String decodePeerText (const char* field, std::size_t fieldBytes);

// Writes text as UTF-8 into a field of fieldBytes bytes: whole characters
// only, at most fieldBytes - 1 bytes of them, then a NUL, and zeros up to the
// field's end so that nothing of an earlier, longer text remains.
void encodeFieldText (const juce::String& text, char* field, std::size_t fieldBytes);

template <std::size_t fieldBytes>
juce::String decodePeerText (const char (&field)[fieldBytes])
{
    return decodePeerText (field, fieldBytes);
}

template <std::size_t fieldBytes>
void encodeFieldText (const juce::String& text, char (&field)[fieldBytes])
{
    encodeFieldText (text, field, fieldBytes);
}
} // namespace velmor::console
