// A test binary that compiles this file runs with HOME in a fresh temporary folder,
// so the settings files it writes never touch the real home folder.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
struct TemporaryHome
{
    TemporaryHome()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "hw-test-home-XXXXXX").string();
        if (::mkdtemp (pattern.data()) != nullptr)
        {
            path = pattern;
            ::setenv ("HOME", path.c_str(), 1);
        }
        else
        {
            std::abort(); // never fall back to the real home folder
        }
    }

    ~TemporaryHome()
    {
        std::error_code ignored;
        if (! path.empty())
            std::filesystem::remove_all (path, ignored);
    }

    std::string path;
};

const TemporaryHome temporaryHome;
} // namespace
