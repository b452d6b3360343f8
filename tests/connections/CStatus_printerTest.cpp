// The forwarding status object of a print queue: the inner object it makes for the
// queue's port (the same channel the firmware port takes), the tests it makes before
// it forwards.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FakeStatus.h"
#include "InnerPort.h"
#include "QueueImage.h"
#include "connections/CPort_Firm.h"
#include "connections/CStatus_printer.h"
#include "common/MediaInfo.h"
#include "common/Tq3HeaderInfo.h"

namespace {

class CStatus_printerTest : public QueueImageTest {
protected:
    // Makers that note what they make and hand out fakes answering 4000
    // (null instead while `failMaking_` is set).
    CStatus_printer::StatusMakers Makers()
    {
        CStatus_printer::StatusMakers makers;
        makers.snmp = [this](const std::string& address) { return Make("make snmp " + address); };
        makers.usb = [this](const std::string& queue) { return Make("make usb " + queue); };
        makers.unsupported = [this]() { return Make("make unsupported"); };
        return makers;
    }
    std::unique_ptr<IStatus> Make(const std::string& what)
    {
        journal_.push_back(what);
        if (failMaking_) return nullptr;
        auto status = std::make_unique<testsupport::FakeStatus>();
        status->everyAnswer = 4000;
        status->journal = &journal_;
        return status;
    }

    Journal journal_;
    bool failMaking_ = false;
};

TEST_F(CStatus_printerTest, InnerObjectFollowsTheQueuesPortAsTheFirmwarePortDoes)
{
    AddTcpPort("IP_127.0.0.9", "127.0.0.9");
    AddTcpPort("IP_noaddress", "");
    AddTcpPort("USB_NET", "127.0.0.7");
    const struct {
        const char* port; // null: no such queue
        const char* status;
        const char* firmware; // what the firmware port makes on Open
    } cases[] = {
        {"USB001", "make usb Label", "make usb Label"},
        {"IP_127.0.0.9", "make snmp 127.0.0.9", "make lan 127.0.0.9"},
        {"IP_noaddress", "make snmp ", "make lan "},
        {"USB_NET", "make snmp 127.0.0.7", "make lan 127.0.0.7"},
        {"usb001", "make unsupported", nullptr},
        {"LPT1:", "make unsupported", nullptr},
        {nullptr, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port == nullptr ? "(no queue)" : c.port);
        const std::string queue = c.port == nullptr ? "Missing" : "Label";
        if (c.port != nullptr) AddQueue("Label", c.port);

        journal_.clear();
        CStatus_printer status(queue, Makers());
        EXPECT_EQ(status.IsAvailable(), c.status != nullptr);
        EXPECT_EQ(journal_, c.status == nullptr ? Journal{} : Journal{c.status});

        Journal firmJournal;
        CPort_Firm::PortMakers portMakers;
        portMakers.usb = [&](const std::string& q) -> std::unique_ptr<IPort> {
            firmJournal.push_back("make usb " + q);
            return InnerPort("usb", &firmJournal);
        };
        portMakers.lan = [&](const std::string& a) -> std::unique_ptr<IPort> {
            firmJournal.push_back("make lan " + a);
            return InnerPort("lan", &firmJournal);
        };
        CPort_Firm firm(queue, portMakers);
        firm.Open(0);
        EXPECT_EQ(firmJournal.empty() ? std::string() : firmJournal.front(), c.firmware == nullptr ? "" : c.firmware);
    }
}

// One operation of IStatus called with usable arguments, and (where it tests one)
// with its argument missing.
struct Operation {
    const char* forwardedAs; // the fake's journal entry
    std::function<int32_t(IStatus&)> call;
    std::function<int32_t(IStatus&)> callWithoutArgument; // empty: no argument test
    int32_t missingArgumentResult;
    int32_t unavailableResult;
    bool argumentTestedFirst;
};

std::vector<Operation> Operations()
{
    static int32_t state;
    static uint8_t block[32];
    static MediaInfo media;
    static char series, model;
    static std::vector<UserFontEntry> fonts;
    static std::vector<Tq3HeaderInfo> headers;
    static std::string text;
    static uint32_t bytes;
    static int number;
    static std::vector<std::string> names, periods;
    using S = IStatus&;
    auto text1 = [](int32_t (IStatus::*member)(std::string*), const char* name) {
        return Operation{
            name, [member](S s) { return (s.*member)(&text); }, [member](S s) { return (s.*member)(nullptr); }, 0, 300,
            false};
    };
    return {
        {"QueryStatus", [](S s) { return s.QueryStatus(&state); }, [](S s) { return s.QueryStatus(nullptr); }, 0, 300,
         false},
        {"QueryTrStatus", [](S s) { return s.QueryTrStatus(block); }, [](S s) { return s.QueryTrStatus(nullptr); }, 0,
         300, false},
        {"QueryMediaInfo", [](S s) { return s.QueryMediaInfo(&media); }, [](S s) { return s.QueryMediaInfo(nullptr); },
         0, 300, false},
        {"QuerySeriesAndModelCode", [](S s) { return s.QuerySeriesAndModelCode(&series, &model); },
         [](S s) { return s.QuerySeriesAndModelCode(&series, nullptr); }, 0, 300, true},
        {"QueryFontList", [](S s) { return s.QueryFontList(&fonts); }, [](S s) { return s.QueryFontList(nullptr); }, 0,
         300, false},
        {"QueryTq3Headers", [](S s) { return s.QueryTq3Headers(&headers); },
         [](S s) { return s.QueryTq3Headers(nullptr); }, 0, 300, false},
        // The device name has no argument test of its own.
        {"QueryDeviceName", [](S s) { return s.QueryDeviceName(&text); }, {}, 0, 300, false},
        text1(&IStatus::QueryFirmwareVersion, "QueryFirmwareVersion"),
        text1(&IStatus::QueryFirmwareVersionFromTq3, "QueryFirmwareVersionFromTq3"),
        text1(&IStatus::QueryCountryCode, "QueryCountryCode"),
        text1(&IStatus::QueryMDMDirectMode, "QueryMDMDirectMode"),
        text1(&IStatus::QueryMDMServerName, "QueryMDMServerName"),
        text1(&IStatus::QueryMDMServerPort, "QueryMDMServerPort"),
        text1(&IStatus::QuerySntpServerState, "QuerySntpServerState"),
        text1(&IStatus::QueryMDMModeState, "QueryMDMModeState"),
        text1(&IStatus::QueryMDMCommunicationState, "QueryMDMCommunicationState"),
        text1(&IStatus::QueryTotalPageCount, "QueryTotalPageCount"),
        text1(&IStatus::QueryNodeName, "QueryNodeName"),
        {"QueryFontSupportStatus", [](S s) { return s.QueryFontSupportStatus(block); },
         [](S s) { return s.QueryFontSupportStatus(nullptr); }, 0, 300, false},
        // The kind is passed unchanged, whatever it is.
        {"QueryMemory 7", [](S s) { return s.QueryMemory(&bytes, 7); }, [](S s) { return s.QueryMemory(nullptr, 1); },
         0, 300, false},
        {"ReadBuffer", [](S s) { return s.ReadBuffer(nullptr, nullptr); }, {}, 0, 300, false},
        {"ReadFileStatusInfo 1234", [](S s) { return s.ReadFileStatusInfo(nullptr, 1234); }, {}, 0, 300, false},
        {"ReadFileStatusInfoDefault", [](S s) { return s.ReadFileStatusInfoDefault(nullptr); }, {}, 0, 300, false},
        {"QueryClientCertificates", [](S s) { return s.QueryClientCertificates(&number, &names, &periods); },
         [](S s) { return s.QueryClientCertificates(&number, &names, nullptr); }, 101, 300, false},
        {"QueryCaCertificates", [](S s) { return s.QueryCaCertificates(&number, &names, &periods); },
         [](S s) { return s.QueryCaCertificates(nullptr, &names, &periods); }, 101, 300, false},
        {"RemoveClientCertificate 3", [](S s) { return s.RemoveClientCertificate("3"); },
         [](S s) { return s.RemoveClientCertificate(""); }, 101, 300, false},
        {"RemoveCaCertificate *", [](S s) { return s.RemoveCaCertificate("*"); },
         [](S s) { return s.RemoveCaCertificate(""); }, 101, 300, false},
        {"QueryClientCertificateStatus", [](S s) { return s.QueryClientCertificateStatus(&number); },
         [](S s) { return s.QueryClientCertificateStatus(nullptr); }, 101, 300, false},
        {"QueryCaCertificateStatus", [](S s) { return s.QueryCaCertificateStatus(&number); },
         [](S s) { return s.QueryCaCertificateStatus(nullptr); }, 101, 300, false},
        // Without an inner object the two HTTPS queries answer 0; they test no argument.
        {"QueryHttpSupport", [](S s) { return s.QueryHttpSupport(nullptr); }, {}, 0, 0, false},
        {"QueryHttpLoginMode", [](S s) { return s.QueryHttpLoginMode(nullptr); }, {}, 0, 0, false},
        {"IsSnmpLibReady", [](S s) { return s.IsSnmpLibReady(); }, {}, 0, 300, false},
        {"QueryHrPrinterStatus", [](S s) { return s.QueryHrPrinterStatus(&number); }, {}, 0, 300, false},
        {"CertificateSupport", [](S s) { return s.CertificateSupport(); }, {}, 0, 300, false},
    };
}

TEST_F(CStatus_printerTest, AvailableObjectTestsItsArgumentsAndForwardsTheRest)
{
    AddQueue("Label", "USB001");
    CStatus_printer status("Label", Makers());
    ASSERT_TRUE(status.IsAvailable());
    for (const Operation& op : Operations()) {
        SCOPED_TRACE(op.forwardedAs);
        journal_.clear();
        EXPECT_EQ(op.call(status), 4000);
        EXPECT_EQ(journal_, Journal{op.forwardedAs});
        if (op.callWithoutArgument) {
            journal_.clear();
            EXPECT_EQ(op.callWithoutArgument(status), op.missingArgumentResult);
            EXPECT_TRUE(journal_.empty()) << "forwarded without its argument";
        }
    }
    journal_.clear();
    status.ClearStatusCache();
    EXPECT_EQ(journal_, Journal{"ClearStatusCache"});
}

TEST_F(CStatus_printerTest, UnavailableObjectRefusesEverythingWithoutAnInnerObject)
{
    // A queue that does not exist, and a port whose inner object could not be made.
    AddQueue("Label", "USB001");
    for (const char* queue : {"Missing", "Label"}) {
        SCOPED_TRACE(queue);
        failMaking_ = true;
        CStatus_printer status(queue, Makers());
        EXPECT_FALSE(status.IsAvailable());
        for (const Operation& op : Operations()) {
            SCOPED_TRACE(op.forwardedAs);
            EXPECT_EQ(op.call(status), op.unavailableResult);
            // Only the pair of codes tests its pointers before availability.
            if (op.callWithoutArgument) {
                EXPECT_EQ(op.callWithoutArgument(status),
                          op.argumentTestedFirst ? op.missingArgumentResult : op.unavailableResult);
            }
        }
        status.ClearStatusCache();
    }
}

TEST_F(CStatus_printerTest, DeletingTheForwardingObjectDeletesItsInnerObject)
{
    AddQueue("Label", "USB001");
    std::unique_ptr<IStatus> status = std::make_unique<CStatus_printer>("Label", Makers());
    journal_.clear();
    status.reset();
    EXPECT_EQ(journal_, Journal{"delete"});
}

TEST_F(CStatus_printerTest, RealInnerObjectsAnswerThroughTheForwardingObject)
{
    AddTcpPort("IP_printer", "127.0.0.9");
    const struct {
        const char* port;
        int32_t ready;
    } cases[] = {
        {"USB001", -1},
        // The SNMP library does not lie beside this test program.
        {"IP_printer", 114},
        {"usb001", 105},
        {"LPT1:", 105},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        AddQueue("Label", c.port);
        CStatus_printer status("Label");
        ASSERT_TRUE(status.IsAvailable());
        EXPECT_EQ(status.IsSnmpLibReady(), c.ready);
    }
}

} // namespace
