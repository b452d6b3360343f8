/*
 * Replaces a secret option whose value is "-" by a line read from standard input, prompting on
 * standard error, option by option in table order. The first read that fails wipes what was read,
 * reports why, names the option as refused and stops, leaving later options unread.
 */
#include "cli/SecretInput.h"

#include <cerrno>
#include <unistd.h>

#include "platform/process/Diagnostic.h"
#include "platform/memory/SecureClear.h"
#include "platform/process/Terminal.h"

namespace {

struct SecretOption {
    const char* option;
    std::string CommandArgs::*field;
    const char* prompt;
};

// Table order is prompt order: /password: is asked before /secure_transfer_password:.
constexpr SecretOption kSecretOptions[] = {
    {"/password:", &CommandArgs::password, "Password of the certificate file (/password:): "},
    {"/secure_transfer_password:", &CommandArgs::secure_transfer_password,
     "Printer password (/secure_transfer_password:): "},
};

std::string WhyNoLine(platform::SecretLine read, int error)
{
    switch (read) {
    case platform::SecretLine::NoLine:
        return "standard input ended before a line";
    case platform::SecretLine::TooLong:
        return "the line on standard input is longer than " + std::to_string(platform::kMaxSecretLine) + " bytes";
    case platform::SecretLine::Failed:
        return "cannot read standard input: " + platform::SystemErrorText(error);
    case platform::SecretLine::Read:
        break;
    }
    return {};
}

} // namespace

bool ReadSecretsFromInput(CommandArgs& args, std::string* refused)
{
    for (const SecretOption& secret : kSecretOptions) {
        std::string& value = args.*secret.field;
        // Only a value of exactly "-" is read from input; any other value stays as typed.
        if (value != "-") continue;
        // Cleared so that a failure reports this read's error, not an earlier one.
        errno = 0;
        const platform::SecretLine read = platform::ReadSecretLine(STDIN_FILENO, STDERR_FILENO, secret.prompt, value);
        if (read == platform::SecretLine::Read) continue;
        // Saved before the wipe and the string building, which may change errno.
        const int error = errno;
        platform::SecureClear(value);
        // The refused argument is the option with "-", never the secret.
        const std::string argument = std::string(secret.option) + "-";
        platform::ReportCause(argument, WhyNoLine(read, error));
        if (refused != nullptr) *refused = argument;
        return false;
    }
    return true;
}
