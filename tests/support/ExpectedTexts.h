/*
 * Holds the expected console texts as string constants. kExpectedErrorList is the full listing as
 * one string: a header line, then one line per code in ascending order (the codes skip numbers),
 * each a four-digit code, a space and the message, each ending in a newline. The two single lines
 * below carry the same code and message as their entries in the list, but with a tab between them.
 * Being inline constexpr, each constant has one definition across every test that includes this
 * header.
 */
#pragma once
// Console texts written out by hand from the result table, shared by the unit and
// the end-to-end tests.

inline constexpr const char* kExpectedErrorList =
    "*** SDK Error Code ***\n"
    "0000 Internal system error.\n"
    "0101 Include unsupported command, please see /help.\n"
    "0103 File path or printer name is too long, the upper limit is 259.\n"
    "0104 Printer is not specified, please use /ip or /printer.\n"
    "0105 The printer is not supported by Zentag.\n"
    "0106 The file extension is not supported by this command.\n"
    "0107 The interface is not supported by this command.\n"
    "0108 Cannot find the specified file.\n"
    "0109 Cannot open the specified file.\n"
    "0110 File header is invalid, please check the file.\n"
    "0111 The file does not match the printer's series and model.\n"
    "0112 The file does not match the printer's country code.\n"
    "0113 rivlet2.dll need to place in same folder with Zentag.exe.\n"
    "0114 tvlsnmp.dll need to place in same folder with Zentag.exe.\n"
    "0115 DLL for file convert need to place in ConvertDlls folder that is in same folder with Zentag.exe.\n"
    "0116 unzip32.dll need to place in same with Zentag.exe.\n"
    "0117 The printer model is not supported by this command.\n"
    "0118 The specified index value is invalid.\n"
    "0200 Cannot open a port, please check usb connection.\n"
    "0201 Cannot unzip the file.\n"
    "0202 Cannot start communication with the printer. (Probably the printer is printing)\n"
    "0203 Cannot update debug mode.\n"
    "0204 Cannot update local setting file.\n"
    "0205 Cannot translate the file to bin.\n"
    "0206 Cannot translate the file to rpk.\n"
    "0300 Cannot get printer information, please check whether printer screen is home.\n"
    "0301 Send file/command is failed.\n"
    "0302 Send file/command is failed. Please try to use /usb_timeout command.\n"
    "0303 Send file/command is failed. Please try to use /mib_try_count command.\n"
    "0304 Send file/command is succeeded but verify is failed.\n"
    "0305 Send file/command is succeeded but verify is failed. Please try to use /usb_timeout command.\n"
    "0306 Send file/command is succeeded but verify is failed. Please try to use /mib_try_count command.\n"
    "0307 The target item does not exist in the printer.\n"
    "0308 Enter the printer's login password to continue.\n"
    "0309 Change the initial login password to continue.\n"
    "0310 Your printer or firmware version does not support secure transfer.\n"
    "0311 Update the printer's firmware to continue.\n";

// Same text as the 0104 entry of kExpectedErrorList, tab-separated; a change to that message must
// be made in both places, or the tests that use one of them will no longer match.
inline constexpr const char* kNoTargetLine = "0104\tPrinter is not specified, please use /ip or /printer.\n";
// Same as the 0103 entry, tab-separated; the 259 is part of the expected wording, so it has to
// match what the program prints exactly.
inline constexpr const char* kTooLongLine = "0103\tFile path or printer name is too long, the upper limit is 259.\n";
