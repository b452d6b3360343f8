#pragma once
// A conversion through the frame, as the exports run it, with the converter's
// messages caught.
#include "MonoFixtures.h"

#include "MessageCatcher.h"

#include <optional>

namespace cnvtest {

class FrameFixture : public ConverterBitmapTest {
protected:
    void SetUp() override
    {
        ConverterBitmapTest::SetUp();
        sink_.emplace();
    }
    void TearDown() override
    {
        sink_.reset();
        ConverterBitmapTest::TearDown();
    }

    std::optional<MessageCatcher> sink_;
};

} // namespace cnvtest
