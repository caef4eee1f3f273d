/*
 * Turns module settings into XML state text and reads some of it back. moduleKey and
 * moduleKeyIndex map between a key's position in a fixed list and its string. setModuleParam
 * updates the matching child element in place, or appends one when none matches. The converters
 * write bools as "1"/"0" and doubles in the classic locale. blockFromStateText parses the
 * "count.digits" text back into bytes, giving an empty block for any malformed input.
 */
#include "ModuleState.h"

#include <cstring>
#include <limits>
#include <locale>
#include <sstream>

namespace ModuleStateKeys
{
    const juce::String& moduleKey (int index)
    {
        // The position of each key in this list is its index, so reordering the list changes what
        // every index means.
        static const juce::String* const keys[numModuleKeys] = {
            &moduleType, &keepOriginalNotes, &resetOnMidi, &gateLengthType,
            &gateRelativeLength, &gateSecondsLength, &gateSyncedLength, &velocity,
            &transposeType, &branchKeepOriginal, &branchTransposed, &branchPolyphonic,
            &branchGated, &branchProbability, &progression, &moduleData,
        };

        jassert (index >= 0 && index < numModuleKeys);
        // An out-of-range index trips the assertion in debug builds and is clamped otherwise. For
        // example, -3 gives the first key and any index past the end gives the last one.
        return *keys[juce::jlimit (0, numModuleKeys - 1, index)];
    }

    // Returns -1 when the id is not one of the keys.
    int moduleKeyIndex (const juce::String& id)
    {
        for (int i = 0; i < numModuleKeys; ++i)
            if (moduleKey (i) == id)
                return i;
        return -1;
    }
}

juce::XmlElement* setModuleParam (juce::XmlElement* parent,
                                  const juce::String& tag,
                                  const juce::String& id,
                                  const juce::String& value,
                                  const std::optional<juce::String>& index)
{
    using namespace ModuleStateKeys;

    // A null parent creates nothing and returns null.
    if (parent == nullptr)
        return nullptr;

    // Only the first matching child is updated. Without an index, any child with the right tag and
    // id matches, whatever its index attribute holds.
    for (auto* child : parent->getChildWithTagNameIterator (tag))
    {
        if (child->getStringAttribute (idAttribute) != id)
            continue;
        if (index.has_value() && child->getStringAttribute (indexAttribute) != *index)
            continue;

        child->setAttribute (valueAttribute, value);
        return child;
    }

    // When nothing matches, a new child is appended. Its index attribute is written only when an
    // index was given.
    auto* child = parent->createNewChildElement (tag);
    child->setAttribute (idAttribute, id);
    if (index.has_value())
        child->setAttribute (indexAttribute, *index);
    child->setAttribute (valueAttribute, value);
    return child;
}

juce::String boolToStateText (bool value)
{
    return value ? "1" : "0";
}

juce::String doubleToStateText (double value)
{
    // The default stream format is %g with six significant digits; the classic
    // locale keeps the decimal point whatever locale the host has set.
    std::ostringstream out;
    out.imbue (std::locale::classic());
    // With six significant digits, 0.1 becomes "0.1" and 1234567.0 becomes "1.23457e+06", so
    // precision beyond that is lost.
    out << value;
    return juce::String (out.str());
}

juce::String blockToStateText (const juce::MemoryBlock& block)
{
    return block.toBase64Encoding();
}

juce::MemoryBlock blockFromStateText (const juce::String& text)
{
    const auto dot = text.indexOfChar ('.');
    if (dot < 0)
        return {};

    // The count is read as the framework reads it: leading blanks, a sign, digits.
    const auto declared = text.substring (0, dot).trimStart();
    // A negative count rejects the whole text.
    if (declared.startsWithChar ('-'))
        return {};

    int64_t numBytes = 0;
    // Digits are read up to the first non-digit, so "12x" gives 12 and "+5" gives 0. Any count
    // above the int maximum is rejected.
    for (auto p = declared.getCharPointer(); *p >= '0' && *p <= '9'; ++p)
    {
        numBytes = numBytes * 10 + (*p - '0');
        if (numBytes > (int64_t) std::numeric_limits<int>::max())
            return {};
    }

    // Characters from '+' to 'z' each carry six bits (those outside the
    // alphabet count as zero, as the framework reads them); others are skipped.
    static constexpr char alphabet[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

    juce::Array<uint8_t> digits;
    for (auto p = text.getCharPointer() + (dot + 1); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        // Characters outside '+'..'z' are skipped and add no digit.
        if (c < '+' || c > 'z')
            continue;

        const auto* found = std::strchr (alphabet, (int) c);
        digits.add (found != nullptr ? (uint8_t) (found - alphabet) : (uint8_t) 0);
    }

    // Each digit carries six bits. For example, 4 digits give (24 + 7) / 8 = 3, so a count of 3
    // passes and 4 is rejected.
    if (numBytes > ((int64_t) digits.size() * 6 + 7) / 8)
        return {};

    // The block starts zero-filled, and the digits are written six bits at a time from bit 0
    // upward.
    juce::MemoryBlock block ((size_t) numBytes, true);
    int bit = 0;
    for (auto d : digits)
    {
        block.setBitRange ((size_t) bit, 6, d);
        bit += 6;
    }
    return block;
}
