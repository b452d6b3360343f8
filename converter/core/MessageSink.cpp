#include "core/MessageSink.h"

#include "core/ConverterState.h"

#include "platform/text/CodePage.h"

#include <cstdio>

namespace {

// Writes the text as one line to standard error and returns at once.
class StderrSink : public IMessageSink {
public:
    void Show(std::u16string_view text) override
    {
        const std::string line = platform::Utf16ToUtf8(text);
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
    }
};

// Keeps nothing: the sink in use is process state.
StderrSink g_defaultSink;

} // namespace

IMessageSink& MessageSink::Current()
{
    IMessageSink* sink = ConverterState::Instance().messageSink;
    return sink ? *sink : g_defaultSink;
}

void MessageSink::Set(IMessageSink* sink) { ConverterState::Instance().messageSink = sink; }

void ShowMessage(std::u16string_view text)
{
    try {
        MessageSink::Current().Show(text);
    } catch (...) {
        // A message that cannot be shown must not turn into a failure of its own.
    }
}

std::u16string CannotOpenFileMessage(std::u16string_view path)
{
    std::u16string text = u"ファイル ";
    text += path;
    text += u" が開けません";
    return text;
}

std::u16string ReadErrorMessage(std::u16string_view path)
{
    std::u16string text = u"ファイル ";
    text += path;
    text += u"の読み込みーエラーです";
    return text;
}
