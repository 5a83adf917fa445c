#pragma once

#include "TestEnvironment.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace TestEnvironment {

// Switches the whole process locale for one test and restores it afterwards. A locale the system
// lacks is compiled into the test's private folder with localedef (glibc's locale sources, Debian
// package "locales") and found there through LOCPATH; Available() is false when that fails too.
class LocaleScope {
public:
    explicit LocaleScope(const char* name) : m_old(std::setlocale(LC_ALL, nullptr))
    {
        m_available = std::setlocale(LC_ALL, name) != nullptr || (Generate(name) && std::setlocale(LC_ALL, name));
    }
    ~LocaleScope()
    {
        std::setlocale(LC_ALL, m_old.c_str());
        ::unsetenv("LOCPATH");
    }
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;
    bool Available() const { return m_available; }

private:
    // "de_DE.UTF-8" from the sources de_DE and UTF-8.
    static bool Generate(const std::string& name)
    {
        const auto dot = name.find('.');
        if (dot == std::string::npos)
            return false;
        const std::filesystem::path dir = TestEnvironment::Root() / "locales";
        std::filesystem::create_directories(dir);
        const std::string command = "localedef -i " + name.substr(0, dot) + " -f " + name.substr(dot + 1) + " '" +
                                    (dir / name).string() + "' >/dev/null 2>&1";
        if (!std::filesystem::exists(dir / name) && std::system(command.c_str()) != 0 &&
            !std::filesystem::exists(dir / name))
            return false;
        ::setenv("LOCPATH", dir.c_str(), 1);
        return true;
    }

    std::string m_old;
    bool m_available = false;
};

} // namespace TestEnvironment
