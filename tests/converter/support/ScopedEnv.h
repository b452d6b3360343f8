// An environment variable set (or cleared) for one scope, and the locale pinned so.
// The time zone is read again on both ends, so that TZ takes effect at once.
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace cnvtest {

class ScopedEnv {
public:
    // Sets `name` to `value`, or clears it with nullptr, until the end of scope.
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
        ::tzset();
    }
    ~ScopedEnv()
    {
        if (old_)
            ::setenv(name_.c_str(), old_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
        ::tzset();
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// The ANSI code page comes from LC_ALL first; this pins it for one scope.
class ScopedLocale {
public:
    explicit ScopedLocale(const char* name) : all_("LC_ALL", name) {}

private:
    ScopedEnv all_;
};

} // namespace cnvtest
