/*
 * Renders a media description and names EAP certificate-upload results for the console. Both
 * functions return plain text or a code and print nothing themselves.
 */
#include "answers/ResultFormatting.h"

#include <sstream>

std::string FormatMediaInfo(const MediaInfo& media)
{
    std::ostringstream out;
    // Series '6' media are described by name and line counts. A name of "-" prints dashes in place
    // of the numbers, whatever formLength and bottomMargin hold.
    if (media.series == '6') {
        out << media.name << ", ";
        if (media.name == "-") {
            out << "Form Length: - Lines, Bottom Margin: - Lines";
        } else {
            out << "Form Length: " << media.formLength << " Lines, "
                << "Bottom Margin: " << media.bottomMargin << " Lines";
        }
    } else if ((media.mediaType & 0x0F) == 0x0A) {
        out << "Continuous Length Tape, " << media.width << "mm";
    } else {
        out << "Die-cut Label / Media With Marks, " << media.width << "mm x " << media.length << "mm";
    }
    return out.str();
}

ResultCode GetEapResultString(int result, std::string* name)
{
    // Results 4 to 6, values above 15 and negative values keep this text.
    const char* text = "Unknown Error";
    switch (result) {
    case 0:
        text = "EAP_RESULT_OK";
        break;
    case 1:
        text = "EAP_RESULT_NG";
        break;
    case 2:
        text = "EAP_RESULT_NG_REQUIRE_X509_PEM";
        break;
    case 3:
        text = "EAP_RESULT_NG_CACERT_TOO_LONG";
        break;
    case 7:
        text = "EAP_RESULT_NG_NOT_EMPTY_CACERT";
        break;
    case 8:
        text = "EAP_RESULT_NG_REQUIRE_PKCS12";
        break;
    case 9:
        text = "EAP_RESULT_NG_UNSUPPORTED_PUBKEY_CRYPTOSYSTEM";
        break;
    case 10:
        text = "EAP_RESULT_NG_RSA_KEY_LEN_TOO_LONG";
        break;
    case 11:
        text = "EAP_RESULT_NG_CERT_AND_PRIKEY_TOO_LONG";
        break;
    case 12:
        text = "EAP_RESULT_NG_NOT_NEED_PASSWD";
        break;
    case 13:
        text = "EAP_RESULT_NG_NEED_PASSWD";
        break;
    case 14:
        text = "EAP_RESULT_NG__PASSWD_ERROR";
        break;
    case 15:
        text = "EAP_RESULT_NG_WRONG_PASSWD";
        break;
    default:
        break;
    }
    // The name is appended rather than assigned, so text already in *name stays in front of it.
    if (name != nullptr) *name += text;
    // Any non-zero result, including one without a name, maps to the send-failed code.
    return result == 0 ? kResultSuccess : kResultSendFailed;
}
