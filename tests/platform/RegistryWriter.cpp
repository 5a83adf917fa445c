// Writes COUNT values named PREFIX0.. under KEY, each in its own open-write-close, as a settings
// writer of another process would.
#include "platform/Registry.h"

#include <cstdlib>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "usage: registry_writer KEY PREFIX COUNT\n";
        return 2;
    }
    const std::string key = argv[1];
    const std::string prefix = argv[2];
    const int count = std::atoi(argv[3]);
    try {
        for (int i = 0; i < count; ++i) {
            TRegistry reg(Hive::CurrentUser);
            if (!reg.OpenKey(key, true))
                return 1;
            reg.WriteInteger(prefix + std::to_string(i), i);
        }
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
