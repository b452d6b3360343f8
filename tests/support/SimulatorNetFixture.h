#pragma once
// The printer simulator on the test's own loopback address, on the end-to-end
// tests' clock, with a program image of queues and settings around it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "LoopbackAddress.h"
#include "QueueImage.h"
#include "Simulator.h"
#include "TimeScale.h"
#include "connections/Vireon.h"
#include "common/DebugLog.h"
#include "platform/process/Clock.h"
#include "platform/registry/Registry.h"

inline constexpr const char* kPassword = "zentag-demo"; // the simulator's default login

inline std::string Pattern(size_t size)
{
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        s[i] = static_cast<char>('A' + (i * 31 + i / 97) % 26); // text: no printer command
    }
    return s;
}

class SimulatorNetTest : public QueueImageTest {
protected:
    void SetUp() override
    {
        QueueImageTest::SetUp();
        // The client's waits and the simulator's delays on the end-to-end tests' clock.
        ::setenv("ZENTAG_TIME_SCALE", harness::kEndToEndTimeScaleText, 1);
        ASSERT_EQ(platform::TimeScale(), harness::kEndToEndTimeScale)
            << "the clock of this process was started unscaled";
        address_ = std::make_unique<harness::LoopbackAddress>();
        StartSimulator("");
    }
    // A simulator whose certificate names `tlsSan` (empty: its own address).
    void StartSimulator(const std::string& tlsSan)
    {
        sim_.reset();
        harness::SimulatorOptions options;
        options.address = address_->Text();
        options.stateDir = Root().PathOf("sim");
        options.snmpPort = 0;
        options.httpsPort = HttpsAvailable() ? 443 : 0;
        options.tlsSan = tlsSan;
        options.extraEnv = {std::string("ZENTAG_TIME_SCALE=") + harness::kEndToEndTimeScaleText};
        sim_ = std::make_unique<harness::Simulator>(options);
        ASSERT_TRUE(sim_->Running()) << sim_->ErrorOutput();
    }
    void TearDown() override
    {
        sim_.reset();
        address_.reset();
        QueueImageTest::TearDown();
    }

    // The HTTPS client always asks port 443, which only root may serve.
    static bool HttpsAvailable() { return ::geteuid() == 0; }
    harness::Simulator& Sim() { return *sim_; }
    const std::string& Address() const { return address_->Text(); }

    void TrustSimulatorCa()
    {
        ASSERT_EQ(platform::Registry::SetString(platform::Hive::CurrentUser, kProgramRegistryKey, Vireon::kCaFileValue,
                                                Sim().CaFile()),
                  platform::RegStatus::Ok);
    }
    // HTTPS requests the simulator saw, as event lines.
    std::vector<std::string> Requests() const
    {
        return sim_->EventsWith({"\"transport\":\"https\"", "\"event\":\"request\""});
    }
    std::vector<std::string> Responses() const
    {
        return sim_->EventsWith({"\"transport\":\"https\"", "\"event\":\"response\""});
    }

private:
    std::unique_ptr<harness::LoopbackAddress> address_;
    std::unique_ptr<harness::Simulator> sim_;
};
