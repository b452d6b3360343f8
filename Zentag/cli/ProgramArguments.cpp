/*
 * Copies the arguments before blanking the secrets in argv, so the run works from its own copies;
 * pointers_ exposes them as a null-ended argument vector, and the destructor wipes each copy.
 */
#include "cli/ProgramArguments.h"

#include "cli/CommandLineParser.h"
#include "platform/memory/SecureClear.h"
#include "platform/memory/Undumpable.h"

ProgramArguments::ProgramArguments(int argc, char** argv) : missing_(argv == nullptr)
{
    if (argv == nullptr || argc < 0) return;
    copies_.reserve(static_cast<std::size_t>(argc));
    // A null entry is copied as an empty string.
    for (int i = 0; i < argc; ++i) copies_.emplace_back(argv[i] != nullptr ? argv[i] : "");
    heldSecret_ = ClearSecretArguments(argc, argv);
    // Nor may a core dump or another process of the user read them from memory.
    if (heldSecret_) platform::MakeProcessUndumpable();
    pointers_.reserve(copies_.size() + 1);
    for (std::string& copy : copies_) pointers_.push_back(copy.data());
    pointers_.push_back(nullptr);
}

ProgramArguments::~ProgramArguments()
{
    for (std::string& copy : copies_) platform::SecureClear(copy);
}
