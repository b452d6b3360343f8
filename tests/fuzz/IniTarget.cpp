// The profile (INI) reader: any file, read through the section and key that the
// file names first and through names it does not hold, into buffers of every kind
// of size, gives a terminated value within the buffer, and the one-key reader gives
// the same.
#include "FuzzSupport.h"

#include "platform/text/IniFile.h"

#include <algorithm>
#include <string>

namespace {

// The first "[section]" and the first "key=" after it, bytes widened as they are.
void FirstNames(const uint8_t* data, size_t size, std::u16string& section, std::u16string& key)
{
    size_t i = 0;
    while (i < size && data[i] != '[') ++i;
    for (++i; i < size && data[i] != ']' && data[i] != '\n'; ++i) section.push_back(data[i]);
    while (i < size && data[i] != '\n') ++i;
    for (++i; i < size && data[i] != '=' && data[i] != '\n'; ++i) key.push_back(data[i]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzzsupport::WriteFile("profile.ini", data, size);
    const std::u16string file(path.begin(), path.end());
    platform::ForgetProfileCache();

    std::u16string section;
    std::u16string key;
    FirstNames(data, size, section, key);
    const std::u16string names[][2] = {{section, key}, {u"Section", u"Key"}, {section, u"absent"}};
    for (const auto& name : names) {
        for (const uint32_t capacity : {0u, 1u, 2u, 7u, 260u}) {
            char16_t buffer[260];
            std::fill(std::begin(buffer), std::end(buffer), u'\x7f7f');
            const uint32_t n = platform::GetPrivateProfileStringW(name[0].c_str(), name[1].c_str(), u" default ",
                                                                  buffer, capacity, file.c_str());
            if (capacity == 0 ? n != 0 : n >= capacity || buffer[n] != u'\0')
                fuzzsupport::Fail("a profile value overran its buffer or lost its terminator");
            // The reader of one key, which searches the bytes, answers alike.
            char16_t one[260];
            std::fill(std::begin(one), std::end(one), u'\x7f7f');
            const uint32_t m = platform::GetOneProfileStringW(name[0].c_str(), name[1].c_str(), u" default ", one,
                                                              capacity, file.c_str());
            if (m != n || !std::equal(buffer, buffer + (capacity == 0 ? 0 : n + 1), one))
                fuzzsupport::Fail("the one-key profile reader answered otherwise than the whole reader");
            if (capacity == 260) {
                // Fed the bytes in odd pieces, it answers alike or not at all.
                platform::OneProfileStringScan scan(name[0].c_str(), name[1].c_str()); // as the C strings read
                for (size_t at = 0; at < size; at += 7) scan.Feed(data + at, std::min<size_t>(7, size - at));
                std::u16string fed;
                if (scan.Answer(u" default ", fed) && fed.substr(0, 259) != std::u16string(buffer, n))
                    fuzzsupport::Fail("the one-key profile reader fed the bytes answered otherwise");
            }
        }
    }
    return 0;
}
