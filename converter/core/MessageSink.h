#pragma once
// The converter's message boxes: ShowMessage hands the exact text to the current
// sink and returns without waiting. The default sink writes the text as one UTF-8
// line to standard error; tests (and a host that wants the texts) install their own,
// which the converter's process state holds (core/ConverterState.h).
#include "core/IMessageSink.h"

#include <string>
#include <string_view>

class MessageSink {
public:
    // The sink in use; never null.
    static IMessageSink& Current();
    // Installs a sink (borrowed; it must outlive its use). nullptr restores the
    // default one.
    static void Set(IMessageSink* sink);
};

void ShowMessage(std::u16string_view text);

// The file utilities' texts.
std::u16string CannotOpenFileMessage(std::u16string_view path); // "ファイル <path> が開けません"
std::u16string ReadErrorMessage(std::u16string_view path); // "ファイル <path>の読み込みーエラーです"
inline constexpr std::u16string_view kNoMemoryMessage = u"必要なメモリが確保できません";
