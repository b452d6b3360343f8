#pragma once
// Where the converter's message boxes go. The library has no user interface of its
// own here: a message is handed to the sink and the call returns at once.
#include <string_view>

class IMessageSink {
public:
    virtual ~IMessageSink() = default;
    virtual void Show(std::u16string_view text) = 0;
};
