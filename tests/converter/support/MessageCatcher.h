// The converter's messages caught for the life of the object, and so kept off the
// test's output. Needs the converter core.
#pragma once

#include "core/IMessageSink.h"
#include "core/MessageSink.h"

#include <string>
#include <string_view>
#include <vector>

namespace cnvtest {

class MessageCatcher : public IMessageSink {
public:
    MessageCatcher() { MessageSink::Set(this); }
    ~MessageCatcher() override { MessageSink::Set(nullptr); }
    MessageCatcher(const MessageCatcher&) = delete;
    MessageCatcher& operator=(const MessageCatcher&) = delete;

    void Show(std::u16string_view text) override { messages.emplace_back(text); }

    std::vector<std::u16string> messages;
};

} // namespace cnvtest
