// Runs a fuzz target over stored inputs without libFuzzer, so that the normal build replays the
// seed corpora under CTest with any compiler:
//   replay_<target> FILE_OR_DIRECTORY...
// A target whose inputs can also be written as text (editcontrol's cases) takes such files itself.
#include "fuzz/fuzzsupport.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);
// Defined by a target that reads files of its own: runs the file and returns true, or returns
// false when the file is not one of them.
extern "C" bool FuzzReplayText(const char *path) __attribute__((weak));

int main(int argc, char **argv)
{
    namespace fs = std::filesystem;
    std::vector<fs::path> inputs;
    for (int k = 1; k < argc; ++k) {
        const fs::path given(argv[k]);
        if (fs::is_directory(given)) {
            for (const fs::directory_entry &entry : fs::directory_iterator(given))
                if (entry.is_regular_file())
                    inputs.push_back(entry.path());
        } else {
            inputs.push_back(given);
        }
    }
    std::sort(inputs.begin(), inputs.end());
    if (inputs.empty()) {
        std::fprintf(stderr, "no inputs to replay\n");
        return 1;
    }

    for (const fs::path &input : inputs) {
        if (FuzzReplayText && FuzzReplayText(input.c_str()))
            continue;
        std::ifstream stream(input, std::ios::binary);
        if (!stream) {
            std::fprintf(stderr, "cannot read %s\n", input.c_str());
            return 1;
        }
        const std::vector<char> bytes{std::istreambuf_iterator<char>(stream),
                                      std::istreambuf_iterator<char>()};
        const std::string name = input.string();
        Fuzz::SetInputName(name.c_str());
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
    }
    Fuzz::SetInputName(nullptr);
    std::printf("replayed %zu inputs\n", inputs.size());
    return 0;
}
