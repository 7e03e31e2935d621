#pragma once
#include <filesystem>
#include <random>
#include <string>

namespace kelvo::account::test {

// A fresh folder under the system's temporary directory, removed with the object.
class TempFolder {
public:
    TempFolder() : path(std::filesystem::temp_directory_path() / ("kelvo-account-" + std::to_string(std::random_device{}()))) {
        std::filesystem::create_directories(path);
    }
    ~TempFolder() { std::filesystem::remove_all(path); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::filesystem::path path;
};

}  // namespace kelvo::account::test
