#pragma once
// Console texts written out by hand from the result table, shared by the unit and
// the end-to-end tests.

inline constexpr const char* kExpectedErrorList =
    "*** SDK Error Code ***\r\n"
    "0000 Internal system error.\r\n"
    "0101 Include unsupported command, please see /help.\r\n"
    "0103 File path or printer name is too long, the upper limit is 259.\r\n"
    "0104 Printer is not specified, please use /ip or /printer.\r\n"
    "0105 The printer is not supported by Zentag.\r\n"
    "0106 The file extension is not supported by this command.\r\n"
    "0107 The interface is not supported by this command.\r\n"
    "0108 Cannot find the specified file.\r\n"
    "0109 Cannot open the specified file.\r\n"
    "0110 File header is invalid, please check the file.\r\n"
    "0111 The file does not match the printer's series and model.\r\n"
    "0112 The file does not match the printer's country code.\r\n"
    "0113 rivlet2.dll need to place in same folder with Zentag.exe.\r\n"
    "0114 tvlsnmp.dll need to place in same folder with Zentag.exe.\r\n"
    "0115 DLL for file convert need to place in ConvertDlls folder that is in same folder with Zentag.exe.\r\n"
    "0116 unzip32.dll need to place in same with Zentag.exe.\r\n"
    "0117 The printer model is not supported by this command.\r\n"
    "0118 The specified index value is invalid.\r\n"
    "0200 Cannot open a port, please check usb connection.\r\n"
    "0201 Cannot unzip the file.\r\n"
    "0202 Cannot start communication with the printer. (Probably the printer is printing)\r\n"
    "0203 Cannot update debug mode.\r\n"
    "0204 Cannot update local setting file.\r\n"
    "0205 Cannot translate the file to bin.\r\n"
    "0206 Cannot translate the file to rpk.\r\n"
    "0300 Cannot get printer information, please check whether printer screen is home.\r\n"
    "0301 Send file/command is failed.\r\n"
    "0302 Send file/command is failed. Please try to use /usb_timeout command.\r\n"
    "0303 Send file/command is failed. Please try to use /mib_try_count command.\r\n"
    "0304 Send file/command is succeeded but verify is failed.\r\n"
    "0305 Send file/command is succeeded but verify is failed. Please try to use /usb_timeout command.\r\n"
    "0306 Send file/command is succeeded but verify is failed. Please try to use /mib_try_count command.\r\n"
    "0307 The target item does not exist in the printer.\r\n"
    "0308 Enter the printer's login password to continue.\r\n"
    "0309 Change the initial login password to continue.\r\n"
    "0310 Your printer or firmware version does not support secure transfer.\r\n"
    "0311 Update the printer's firmware to continue.\r\n";

inline constexpr const char* kNoTargetLine = "0104\tPrinter is not specified, please use /ip or /printer.\n";
inline constexpr const char* kTooLongLine = "0103\tFile path or printer name is too long, the upper limit is 259.\n";
