// The status object of a print queue: the object made for the queue's port (the same
// channel the firmware port takes), handed to the run itself; the object that refuses
// a queue without one; and that every object a queue can get refuses a missing
// argument instead of following it.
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
#include "connections/CStatus_snmp.h"
#include "connections/CStatus_unsupported.h"
#include "connections/CStatus_usb.h"
#include "common/MediaInfo.h"
#include "common/Tq3HeaderInfo.h"

namespace {

// The ports of a queue, and what their real objects are and answer when ready.
struct RealCase {
    const char* port; // null: no such queue
    std::function<bool(IStatus*)> isExpectedKind;
    int32_t ready;
};

std::vector<RealCase> RealCases()
{
    return {
        {"USB001", [](IStatus* s) { return dynamic_cast<CStatus_usb*>(s) != nullptr; }, -1},
        // The SNMP library does not lie beside this test program.
        {"IP_printer", [](IStatus* s) { return dynamic_cast<CStatus_snmp*>(s) != nullptr; }, 114},
        {"IP_noaddress", [](IStatus* s) { return dynamic_cast<CStatus_snmp*>(s) != nullptr; }, 114},
        {"usb001", [](IStatus* s) { return dynamic_cast<CStatus_unsupported*>(s) != nullptr; }, 105},
        {"LPT1:", [](IStatus* s) { return dynamic_cast<CStatus_unsupported*>(s) != nullptr; }, 105},
        {nullptr, [](IStatus* s) { return dynamic_cast<CStatus_unavailable*>(s) != nullptr; }, 300},
    };
}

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
        made_ = status.get();
        return status;
    }

    // The real object of each case's queue, made with the program's own makers.
    void ForEachRealStatus(const std::function<void(const RealCase&, IStatus&)>& check)
    {
        AddTcpPort("IP_printer", "127.0.0.9");
        AddTcpPort("IP_noaddress", "");
        for (const RealCase& c : RealCases()) {
            SCOPED_TRACE(c.port == nullptr ? "(no queue)" : c.port);
            if (c.port != nullptr) AddQueue("Label", c.port);
            const std::unique_ptr<IStatus> status = CStatus_printer::ForQueue(c.port == nullptr ? "Missing" : "Label");
            ASSERT_NE(status, nullptr);
            check(c, *status);
        }
    }

    Journal journal_;
    bool failMaking_ = false;
    IStatus* made_ = nullptr; // the last object the makers made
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
        made_ = nullptr;
        const std::unique_ptr<IStatus> status = CStatus_printer::ForQueue(queue, Makers());
        ASSERT_NE(status, nullptr);
        EXPECT_EQ(journal_, c.status == nullptr ? Journal{} : Journal{c.status});
        // The run holds the made object itself; a queue without a port gets the
        // object that refuses.
        if (c.status != nullptr) {
            EXPECT_EQ(status.get(), made_);
        } else {
            EXPECT_NE(dynamic_cast<CStatus_unavailable*>(status.get()), nullptr);
        }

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

// One operation of IStatus called with usable arguments, and (where it takes one)
// with its argument missing.
struct Operation {
    const char* name;
    std::function<int32_t(IStatus&)> call;
    std::function<int32_t(IStatus&)> callWithoutArgument; // empty: nothing to leave out
    int32_t unavailableResult;
    bool argumentTestedFirst; // by the object of a queue without a port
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
        return Operation{name, [member](S s) { return (s.*member)(&text); },
                         [member](S s) { return (s.*member)(nullptr); }, 300, false};
    };
    return {
        {"QueryStatus", [](S s) { return s.QueryStatus(&state); }, [](S s) { return s.QueryStatus(nullptr); }, 300,
         false},
        {"QueryTrStatus", [](S s) { return s.QueryTrStatus(block); }, [](S s) { return s.QueryTrStatus(nullptr); }, 300,
         false},
        {"QueryMediaInfo", [](S s) { return s.QueryMediaInfo(&media); }, [](S s) { return s.QueryMediaInfo(nullptr); },
         300, false},
        {"QuerySeriesAndModelCode", [](S s) { return s.QuerySeriesAndModelCode(&series, &model); },
         [](S s) { return s.QuerySeriesAndModelCode(&series, nullptr); }, 300, true},
        {"QueryFontList", [](S s) { return s.QueryFontList(&fonts); }, [](S s) { return s.QueryFontList(nullptr); },
         300, false},
        {"QueryTq3Headers", [](S s) { return s.QueryTq3Headers(&headers); },
         [](S s) { return s.QueryTq3Headers(nullptr); }, 300, false},
        text1(&IStatus::QueryDeviceName, "QueryDeviceName"),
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
         [](S s) { return s.QueryFontSupportStatus(nullptr); }, 300, false},
        {"QueryMemory", [](S s) { return s.QueryMemory(&bytes, 7); }, [](S s) { return s.QueryMemory(nullptr, 1); },
         300, false},
        // Nothing to leave out: the buffer and the reply may be missing.
        {"ReadBuffer", [](S s) { return s.ReadBuffer(nullptr, nullptr); }, {}, 300, false},
        {"ReadFileStatusInfo", [](S s) { return s.ReadFileStatusInfo(nullptr, 1234); }, {}, 300, false},
        {"ReadFileStatusInfoDefault", [](S s) { return s.ReadFileStatusInfoDefault(nullptr); }, {}, 300, false},
        {"QueryClientCertificates", [](S s) { return s.QueryClientCertificates(&number, &names, &periods); },
         [](S s) { return s.QueryClientCertificates(&number, &names, nullptr); }, 300, false},
        {"QueryCaCertificates", [](S s) { return s.QueryCaCertificates(&number, &names, &periods); },
         [](S s) { return s.QueryCaCertificates(nullptr, &names, &periods); }, 300, false},
        {"RemoveClientCertificate", [](S s) { return s.RemoveClientCertificate("3"); },
         [](S s) { return s.RemoveClientCertificate(""); }, 300, false},
        {"RemoveCaCertificate", [](S s) { return s.RemoveCaCertificate("*"); },
         [](S s) { return s.RemoveCaCertificate(""); }, 300, false},
        {"QueryClientCertificateStatus", [](S s) { return s.QueryClientCertificateStatus(&number); },
         [](S s) { return s.QueryClientCertificateStatus(nullptr); }, 300, false},
        {"QueryCaCertificateStatus", [](S s) { return s.QueryCaCertificateStatus(&number); },
         [](S s) { return s.QueryCaCertificateStatus(nullptr); }, 300, false},
        // A queue without a port answers the two HTTPS queries with 0.
        {"QueryHttpSupport", [](S s) { return s.QueryHttpSupport(&number); },
         [](S s) { return s.QueryHttpSupport(nullptr); }, 0, false},
        {"QueryHttpLoginMode", [](S s) { return s.QueryHttpLoginMode(&number); },
         [](S s) { return s.QueryHttpLoginMode(nullptr); }, 0, false},
        {"IsSnmpLibReady", [](S s) { return s.IsSnmpLibReady(); }, {}, 300, false},
        {"QueryHrPrinterStatus", [](S s) { return s.QueryHrPrinterStatus(&number); },
         [](S s) { return s.QueryHrPrinterStatus(nullptr); }, 300, false},
        {"CertificateSupport", [](S s) { return s.CertificateSupport(); }, {}, 300, false},
    };
}

TEST_F(CStatus_printerTest, QueueWithoutAPortRefusesEverything)
{
    // A queue that does not exist, and a port whose object could not be made.
    AddQueue("Label", "USB001");
    for (const char* queue : {"Missing", "Label"}) {
        SCOPED_TRACE(queue);
        failMaking_ = true;
        const std::unique_ptr<IStatus> status = CStatus_printer::ForQueue(queue, Makers());
        ASSERT_NE(status, nullptr);
        for (const Operation& op : Operations()) {
            SCOPED_TRACE(op.name);
            EXPECT_EQ(op.call(*status), op.unavailableResult);
            // Only the pair of codes tests its pointers before it refuses.
            if (op.callWithoutArgument) {
                EXPECT_EQ(op.callWithoutArgument(*status), op.argumentTestedFirst ? 0 : op.unavailableResult);
            }
        }
        status->ClearStatusCache();
    }
}

TEST_F(CStatus_printerTest, TheRunOwnsTheMadeObject)
{
    AddQueue("Label", "USB001");
    std::unique_ptr<IStatus> status = CStatus_printer::ForQueue("Label", Makers());
    journal_.clear();
    status.reset();
    EXPECT_EQ(journal_, Journal{"delete"});
}

TEST_F(CStatus_printerTest, RealObjectsAnswerForTheQueue)
{
    ForEachRealStatus([](const RealCase& c, IStatus& status) {
        EXPECT_TRUE(c.isExpectedKind(&status));
        EXPECT_EQ(status.IsSnmpLibReady(), c.ready);
    });
}

// Nothing stands between the operations and the object a queue gets: each of them
// refuses a missing argument itself, and follows no null pointer.
TEST_F(CStatus_printerTest, EveryObjectAQueueCanGetRefusesAMissingArgument)
{
    ForEachRealStatus([](const RealCase&, IStatus& status) {
        for (const Operation& op : Operations()) {
            SCOPED_TRACE(op.name);
            if (op.callWithoutArgument) {
                EXPECT_NE(op.callWithoutArgument(status), kResultSuccess);
            }
        }
    });
}

} // namespace
