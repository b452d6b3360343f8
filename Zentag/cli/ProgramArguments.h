#pragma once
// The program's arguments, taken before the run does anything else: any local user
// reads /proc/<pid>/cmdline, so the secrets it shows (the values of /password: and
// /secure_transfer_password:) are overwritten in place at once, and the run goes on
// with copies of its own that are cleared when it ends.
#include <string>
#include <vector>

class ProgramArguments {
public:
    // Copies every argument, then blanks what ClearSecretArguments blanks in `argv`;
    // a process that held a secret is made undumpable as well.
    ProgramArguments(int argc, char** argv);
    ~ProgramArguments();
    ProgramArguments(const ProgramArguments&) = delete;
    ProgramArguments& operator=(const ProgramArguments&) = delete;

    int Count() const { return static_cast<int>(copies_.size()); }
    // The copies as an argument vector (null when the program was given none),
    // ended by a null pointer.
    char** Values() { return missing_ ? nullptr : pointers_.data(); }
    // Whether an argument held a secret.
    bool HeldSecret() const { return heldSecret_; }

private:
    std::vector<std::string> copies_;
    std::vector<char*> pointers_;
    bool missing_ = false;
    bool heldSecret_ = false;
};
